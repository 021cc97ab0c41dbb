/*
 * Drives one ContentWidget through page changes, clicks, edit mode and empty results, with a test
 * database and a test portal behind it. What the area asks of the application ends in two
 * recording hooks, which the tests read back. The area, the hooks and the filter view live for the
 * whole run, so a test opens the page it needs with onMenuChanged and leaves edit mode before it
 * ends. Some model signals are emitted by hand, which fakes the start, end or empty result of a
 * request without waiting for a real one.
 */
#include "PopupTestHost.h"

#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "kit/WaitingSpinnerWidget.h"
#include "kit/popupWnd.h"
#include "shell/ContentWidget.h"
#include "shell/FirstHelpPopup.h"
#include "shell/Navi.h"
#include "support/AccessibleTree.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

// Records what the content area asks of the window.
class RecordingShell : public ShellHooks
{
public:
    // Must be set before reenter is, because playIndex calls through it without a null check.
    ContentWidget* area = nullptr;
    int plays = 0;
    bool reenter = false;
    void playIndex(const QModelIndex& index, const QModelIndex&) override
    {
        ++plays;
        // The flag is cleared before the nested click. If the area let that click through, plays
        // would reach 2 and the test would fail, instead of recursing without end.
        if (reenter) {
            reenter = false;
            area->onItemClicked(index); // a click that arrives while this one is handled
        }
    }
};

// Records the requests the content area hands to the request popup.
class RecordingHooks : public AppHooks
{
public:
    QList<QJsonObject> requests;
    // Keeps the request and returns at once, so a test can read it directly after the click that
    // caused it. Nothing reaches the portal from here.
    bool serverResponseFeedback(const QJsonObject& request, const QString&, const QString&, const QString&,
                                const QModelIndex&) override
    {
        requests << request;
        return true;
    }
};

class tst_contentWidget : public PortalTestCase
{
    Q_OBJECT

    QWidget* m_host = nullptr;
    // Owned by m_host, whose layout makes the area its child; deleting the host deletes it too.
    ContentWidget* m_area = nullptr;
    RecordingShell m_shell;
    RecordingHooks m_hooks;

    // Looks through the rows from the top and returns the first match, or an invalid index. Tests
    // poll it while rows are still loading, so "not there yet" is a normal answer.
    static QModelIndex rowWithId(const QAbstractItemModel* model, const QString& id)
    {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, 0).data(kalvoroDataModel::IdRole).toString() == id)
                return model->index(r, 0);
        return QModelIndex();
    }

    // A click on the middle of the row's tile, as the user makes it.
    void clickRow(const QModelIndex& index)
    {
        // Scrolling comes first: visualRect gives viewport coordinates, and for a row scrolled out
        // of sight the click would land outside the viewport.
        AbstractListView* view = m_area->listView;
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    }

private slots:
    // The database and the portal are up before the area is built, and the shell knows the area
    // before it is installed, so the hooks are complete when the first test runs.
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
        QVERIFY(startPortal());
        m_host = new QWidget;
        auto* row = new QHBoxLayout(m_host);
        m_area = new ContentWidget;
        row->addWidget(m_area);
        m_host->resize(1000, 700);
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        m_shell.area = m_area;
        ShellHooks::install(&m_shell);
        AppHooks::install(&m_hooks);
        // The testers stay attached for the whole run, so a model that breaks the item model rules
        // during a later test fails that test.
        for (kalvoroDataModel* model : m_area->models())
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }

    void cleanupTestCase()
    {
        // The hooks go first, so that nothing the area does while it is destroyed reaches the
        // recorders.
        AppHooks::install(nullptr);
        ShellHooks::install(nullptr);
        delete m_host;
    }

    void pages_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("delegateClass");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("command"); // empty: hidden
        QTest::addColumn<bool>("editable");
        // The page's model at its first reset: "before" the view takes it, "shown" before the filter
        // group is set, or "grouped" (the reload every page ends with).
        QTest::addColumn<QString>("firstReset");

        // Read a row as page id, delegate, filter group, command text, edit label, first reset.
        // Page 12, for example, must show localrecordingDelegate under group 13, with no command
        // but with an edit label, and its model has already reset once before the view takes it.
        QTest::newRow("favourites") << 1 << "ChannelDelegate" << 2 << "Sender anlegen" << true << "grouped";
        QTest::newRow("top") << 2 << "ChannelDelegate" << 3 << "" << false << "grouped";
        QTest::newRow("recent") << 3 << "ChannelDelegate" << 4 << "" << false << "shown";
        QTest::newRow("station search") << 4 << "ChannelDelegate" << 1 << "" << false << "grouped";
        QTest::newRow("near by") << 6 << "ChannelDelegate" << 6 << "" << false << "grouped";
        QTest::newRow("podcast search") << 8 << "podcastDelegate" << 18 << "" << false << "grouped";
        QTest::newRow("my podcasts") << 9 << "podcastDelegate" << 19 << "Podcast anlegen" << false << "grouped";
        QTest::newRow("local recordings") << 12 << "localrecordingDelegate" << 13 << "" << true << "before";
        QTest::newRow("planned local") << 13 << "localrecordingDelegate" << 15 << "" << false << "before";
        QTest::newRow("cloud recordings") << 16 << "cloudrecordingDelegate" << 16 << "" << true << "grouped";
        QTest::newRow("planned cloud") << 17 << "cloudrecordingDelegate" << 17 << "" << false << "grouped";
        QTest::newRow("my programme") << 19 << "BroadcastDelegate" << 8 << "" << false << "grouped";
        QTest::newRow("wish lists") << 21 << "WishlistDelegate" << 10 << "" << true << "grouped";
        QTest::newRow("tips") << 22 << "BroadcastDelegate" << 11 << "" << false << "grouped";
        QTest::newRow("broadcast search") << 23 << "BroadcastDelegate" << 21 << "" << false << "grouped";
        QTest::newRow("skin stations") << 39 << "ChannelDelegate" << 7 << "" << false << "grouped";
        QTest::newRow("skin broadcasts") << 40 << "BroadcastDelegate" << 12 << "" << false << "grouped";
        QTest::newRow("skin podcasts") << 41 << "podcastDelegate" << 20 << "" << false << "grouped";
    }

    void pages()
    {
        QFETCH(int, id);
        QFETCH(QString, delegateClass);
        QFETCH(int, group);
        QFETCH(QString, command);
        QFETCH(bool, editable);
        QFETCH(QString, firstReset);
        // Text left over from an earlier page; the last check of this test wants it gone.
        filterView::instance()->lineEdit->setText(QStringLiteral("abc"));
        QStringList resets;
        // Each reset is sorted at the moment it happens, by what the view and the filter group
        // hold just then. The connection has to exist before onMenuChanged, since the resets
        // counted here happen inside that call.
        QMetaObject::Connection watch = connect(m_area->model(id), &QAbstractItemModel::modelReset, this, [&] {
            if (m_area->listView->model() != m_area->model(id))
                resets << "before";
            else
                resets << (filterView::instance()->currentGroup == group ? "grouped" : "shown");
        });
        m_area->onMenuChanged(id);
        // The models outlive this function and the lambda writes to a local list, so a reset after
        // the return would touch a list that no longer exists.
        disconnect(watch);
        // Checked before first() and last() are used, which need a list with entries.
        QVERIFY(!resets.isEmpty());
        QCOMPARE(resets.first(), firstReset);
        // Whatever came before, the last reload has to run with the new page's group set;
        // otherwise the list would have been filled under the previous page's group.
        QCOMPARE(resets.last(), QStringLiteral("grouped"));
        QVERIFY(m_area->model(id));
        QCOMPARE(m_area->listView->model(), m_area->model(id));
        QCOMPARE(QString::fromLatin1(m_area->listView->itemDelegate()->metaObject()->className()), delegateClass);
        QCOMPARE(filterView::instance()->currentGroup, group);
        // Visibility is asked relative to the area, so the answer depends on the label and what
        // lies between the two, not on whether the window itself is showing.
        QCOMPARE(m_area->commandLabel->isVisibleTo(m_area), !command.isEmpty());
        if (!command.isEmpty())
            QCOMPARE(m_area->commandLabel->text(), command);
        QCOMPARE(m_area->editLabel->isVisibleTo(m_area), editable);
        QCOMPARE(m_area->editLabel->text(), QStringLiteral("Bearbeiten"));
        QVERIFY(!m_area->listView->edit);
        QCOMPARE(filterView::instance()->lineEdit->text(), QString());
    }

    // The dialog a page's command opens is found by screen readers as what it is: every step from
    // its close button up to the window is its parent's child where the parent says (inside the
    // list view it was taken for a tile), and the close button is named as it reads.
    void commandDialogOnTheAccessibleTree_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("dialogClass");
        QTest::newRow("Sender anlegen") << 1 << "addStation";
        QTest::newRow("Podcast anlegen") << 9 << "addPodcast";
    }
    void commandDialogOnTheAccessibleTree()
    {
        QFETCH(int, id);
        QFETCH(QString, dialogClass);
        m_area->onMenuChanged(id);
        m_area->commandLabel->emulateClick();
        popupWnd* dialog = nullptr;
        // Popups that are on their way out can still be children of the host, so they are skipped.
        // The class is compared by name, which spares this test the dialogs' headers.
        for (popupWnd* p : m_host->findChildren<popupWnd*>())
            if (p->inherits(qPrintable(dialogClass)) && !p->isClosing())
                dialog = p;
        QVERIFY(dialog);
        QVERIFY(dialog->closeButton());
        // The helper returns a text describing the first broken step, or an empty one when the
        // chain is whole; a failure prints that text.
        const QString broken = AccessibleTree::brokenStepAbove(dialog->closeButton());
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QAccessibleInterface* close = QAccessible::queryAccessibleInterface(dialog->closeButton());
        QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Schliessen"));
        QCOMPARE(close->role(), QAccessible::Button);
        PopupRegistry::instance()->closeAll();
        // Closing does not finish inside closeAll, so the test waits until the registry is empty
        // and leaves no dialog over the list for the tests that follow.
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void idWithoutPageKeepsModelAndReloads()
    {
        m_area->onMenuChanged(9);
        kalvoroDataModel* shown = m_area->model(9);
        filterView::instance()->lineEdit->setText(QStringLiteral("abc"));
        // Started after page 9 is open, so the resets made by opening it are not counted. Id 5 is
        // in no row of the pages table: the list keeps its model, yet the filter text is cleared
        // and the model reloads.
        QSignalSpy reloads(shown, &QAbstractItemModel::modelReset);
        m_area->onMenuChanged(5);
        QCOMPARE(m_area->listView->model(), shown);
        QCOMPARE(filterView::instance()->lineEdit->text(), QString());
        QVERIFY(reloads.size() >= 1);
    }

    void titleFollowsTheBar()
    {
        auto* navi = new Navi;
        m_host->layout()->addWidget(navi);
        m_area->setNavi(navi);
        connect(navi, &Navi::itemChanged, m_area, &ContentWidget::onMenuChanged);
        QTRY_COMPARE(m_area->titleLabel->text(), QStringLiteral("Sender - Halvana"));
        // The click travels from the bar's itemChanged signal to onMenuChanged, so one click must
        // change the title and the shown model together.
        navi->subItems(0).at(1)->emulateClick();
        QCOMPARE(m_area->titleLabel->text(), QStringLiteral("Sender - Favoriten"));
        QCOMPARE(m_area->listView->model(), m_area->model(1));
        // The area lives on after this test, so it has to let go of the bar before the bar is
        // deleted. The signal connection ends by itself with its sender.
        m_area->setNavi(nullptr);
        delete navi;
    }

    void gridFitting_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cell"); // -1: the grid stays
        // With a cell of 180, a width of 1000 holds five cells and leaves 100, more than half a
        // cell, so a sixth column is squeezed in: 6 x 166 = 996. A width of 950 leaves only 50, so
        // the five columns grow: 5 x 189 = 945. Both results stay a little under the width.
        QTest::newRow("shrinks, six columns") << 1000 << 166;
        QTest::newRow("grows, five columns") << 950 << 189;
        // 904 is five cells and 4 pixels, too little to change the grid for; 900 leaves nothing at
        // all.
        QTest::newRow("remainder under 6") << 904 << -1;
        QTest::newRow("exact fit") << 900 << -1;
        QTest::newRow("no whole cell, tiny") << 5 << -1;
        // Below one whole cell there is still one column, one pixel narrower than the width: 60
        // gives 59 and 150 gives 149. At 5 pixels the remainder is under 6, so the grid stays.
        QTest::newRow("no whole cell, up to half a cell") << 60 << 59;
        QTest::newRow("no whole cell, over half a cell") << 150 << 149;
    }

    void gridFitting()
    {
        QFETCH(int, width);
        QFETCH(int, cell);
        QCOMPARE(ContentWidget::fittedCell(width, 180), cell);
    }

    void emptyResults_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("noHits"); // the no-hits line's text; empty: none
        QTest::addColumn<bool>("firstHelp");
        // At most one of the two notices is expected in a row. "podcasts filtered" expects
        // neither: a filter without hits on that page shows no line and no first help.
        QTest::newRow("favourites filtered") << 1 << true << "Keine Treffer in deinen Favoriten." << false;
        QTest::newRow("top filtered") << 2 << true << "Keine Treffer in den Topsendern." << false;
        QTest::newRow("recent filtered") << 3 << true << "Keine Treffer in den zuletzt gehörten Sendern." << false;
        QTest::newRow("near by filtered") << 6 << true << "Keine Treffer in den Sendern in deiner Naehe." << false;
        QTest::newRow("podcasts filtered") << 9 << true << "" << false;
        QTest::newRow("podcasts unfiltered") << 9 << false << "" << true;
        QTest::newRow("my programme unfiltered") << 19 << false << "" << true;
    }

    void emptyResults()
    {
        QFETCH(int, page);
        QFETCH(bool, filtered);
        QFETCH(QString, noHits);
        QFETCH(bool, firstHelp);
        m_area->onMenuChanged(page);
        kalvoroDataModel* model = m_area->model(page);
        QSignalSpy notices(m_area, &ContentWidget::emptyNoticeShown);
        // The empty result is faked: the flag says whether a filter was active, and a total of 0
        // is announced by hand. The spy is already listening, because the notice is expected
        // within the emit.
        model->filtered = filtered;
        emit model->totalCountChanged(0);
        QCOMPARE(notices.size(), (noHits.isEmpty() && !firstHelp) ? 0 : 1);
        // Without a notice there is no first signal to read below.
        if (notices.isEmpty())
            return;
        // The signal's first argument is the notice itself. QPointer turns null when the widget is
        // deleted, which is how the end of this test sees that it was closed.
        QPointer<QWidget> notice = notices.at(0).at(0).value<QWidget*>();
        if (!noHits.isEmpty()) {
            QCOMPARE(notice->parentWidget(), m_area->listView);
            QCOMPARE(qobject_cast<Label*>(notice)->text(), noHits);
            QCOMPARE(notice->y(), (m_area->listView->height() - notice->height()) / 2 - 20);
        } else {
            // Over the list, beside it in the tree: the list would hide it from screen readers.
            auto* help = qobject_cast<FirstHelpPopup*>(notice);
            QVERIFY(help);
            QCOMPARE(help->area(), static_cast<QWidget*>(m_area->listView));
            QCOMPARE(help->parentWidget(), m_area->listView->parentWidget());
        }
        // The next request closes it.
        emit model->requestStarted();
        QTRY_VERIFY(!notice);
        // Ends the request that was announced by hand, so the area is not left with a start that
        // has no end.
        emit model->requestDone();
    }

    void modelNotShownIsIgnored()
    {
        m_area->onMenuChanged(9);
        QSignalSpy notices(m_area, &ContentWidget::emptyNoticeShown);
        QSignalSpy closing(m_area, &ContentWidget::closeFirstHelp);
        // Page 9 is shown and the empty result comes from page 1's model, as when an answer
        // arrives after the user has moved on. It must neither put up a notice nor close the one
        // belonging to the shown page.
        emit m_area->model(1)->totalCountChanged(0);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(closing.size(), 0);
    }

    void spinnerFollowsTheShownModel()
    {
        m_area->onMenuChanged(9);
        kalvoroDataModel* shown = m_area->model(9);
        kalvoroDataModel* other = m_area->model(2);
        // Real requests from opening the page have to be over first, because they would change the
        // counter that is set by hand below.
        QTRY_COMPARE(shown->pendingRequests, 0);
        emit other->requestStarted();
        QVERIFY(m_area->spinner);
        QVERIFY(m_area->spinner->isSpinning());
        // A finished request stops the spinner only if the shown model has none pending. The
        // signal comes from the other model both times; with the counter at 1 the spinner goes on,
        // with 0 it stops.
        shown->pendingRequests = 1;
        emit other->requestDone();
        QVERIFY(m_area->spinner->isSpinning());
        shown->pendingRequests = 0;
        emit other->requestDone();
        QVERIFY(!m_area->spinner->isSpinning());
    }

    void editLabelsToggle()
    {
        m_area->onMenuChanged(1);
        // The command label has two jobs: in edit mode it deletes the chosen rows, otherwise it
        // runs the page's own command. Its text has to change with the mode, so the user sees
        // which one a click will do.
        m_area->editLabel->emulateClick();
        QVERIFY(m_area->listView->edit);
        QCOMPARE(m_area->editLabel->text(), QStringLiteral("Fertig"));
        QCOMPARE(m_area->commandLabel->text(), QStringLiteral("Loeschen"));
        m_area->editLabel->emulateClick();
        QVERIFY(!m_area->listView->edit);
        QCOMPARE(m_area->editLabel->text(), QStringLiteral("Bearbeiten"));
        QCOMPARE(m_area->commandLabel->text(), QStringLiteral("Sender anlegen"));
        QVERIFY(m_area->commandLabel->isVisibleTo(m_area));
    }

    // Edit mode: rows chosen by clicks (ids in click order; "own" is the own station, "local" every
    // local recording), then the command label. Own stations and local recordings go from the store
    // at once; the rest goes to the portal as one request.
    void editDeletion_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("action"); // empty: no request
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("ownLeft");
        QTest::addColumn<int>("localLeft");
        QTest::addColumn<int>("reloads"); // of the shown list

        // The own station leaves the store (0 left), the two portal ids travel in one request as
        // "4730,4731", the three local recordings stay, and the list resets once.
        QTest::newRow("own and two portal stations") << 1 << QStringList{"own", "4730", "4731"} << "removeFromFavoriten"
                                                     << "4730,4731" << 0 << 3 << 1;
        QTest::newRow("only own stations") << 1 << QStringList{"own"} << ""
                                           << "" << 0 << 3 << 1;
        QTest::newRow("portal stations in click order") << 1 << QStringList{"4731", "4730"} << "removeFromFavoriten"
                                                        << "4731,4730" << 1 << 3 << 1;
        // On the favourites page the list is reloaded even when nothing was chosen, but no request
        // is sent.
        QTest::newRow("favourites, nothing chosen") << 1 << QStringList{} << ""
                                                    << "" << 1 << 3 << 1;
        // Here the rows belong to the portal alone, so nothing in the store changes and the shown
        // list is not reset by the click itself.
        QTest::newRow("wish lists") << 21 << QStringList{"610", "612"} << "removeFromWishList"
                                    << "610,612" << 1 << 3 << 0;
        QTest::newRow("cloud recordings") << 16 << QStringList{"51000"} << "removeRecording"
                                          << "51000" << 1 << 3 << 0;
        QTest::newRow("three local recordings") << 12 << QStringList{"local"} << ""
                                                << "" << 1 << 0 << 1;
    }

    void editDeletion()
    {
        QFETCH(int, page);
        QFETCH(QStringList, picks);
        QFETCH(QString, action);
        QFETCH(QString, ids);
        QFETCH(int, ownLeft);
        QFETCH(int, localLeft);
        QFETCH(int, reloads);

        // Both tables start empty in every row, so the counts at the end speak only of the one
        // station and three recordings added here.
        QVERIFY(TestSql::exec("delete from rdb_user_stations"));
        QVERIFY(TestSql::exec("delete from localRecordings"));
        QVERIFY(Database::instance()->addUserStation("Eigener Sender", "https://eigen.example.org/",
                                                     "https://eigen.example.org/live.mp3", "Pop", 4));
        // The list gives an own station the negative of its database id: a station stored as 7 is
        // looked up as "-7".
        const QString own = "-" + TestSql::scalar("select max(id) from rdb_user_stations").toString();
        for (int i = 0; i < 3; ++i)
            QVERIFY(TestSql::exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                                  "endTime,preTime,postTime,title,description,format) values "
                                  "('',2,'4701','S',?,?,0,0,?,'','')",
                                  {QString("2024010%1100000").arg(i + 1), QString("2024010%1110000").arg(i + 1),
                                   QString("Aufnahme %1").arg(i)}));

        m_area->onMenuChanged(page);
        kalvoroDataModel* model = m_area->model(page);
        // The ids of the recordings are not known in advance, so "local" is replaced by the ids of
        // the three rows once they have loaded.
        if (picks == QStringList{"local"}) {
            QTRY_COMPARE(model->rowCount(), 3);
            picks.clear();
            for (int r = 0; r < 3; ++r)
                picks << model->index(r, 0).data(kalvoroDataModel::IdRole).toString();
        }
        // The anchors make sure only an entry that is exactly "own" is replaced.
        picks.replaceInStrings(QRegularExpression("^own$"), own);
        for (const QString& id : qAsConst(picks))
            QTRY_VERIFY2(rowWithId(model, id).isValid(), qPrintable(id));
        // A request still running could reset the model later, which would lose the selection and
        // spoil the count of resets.
        QTRY_COMPARE(model->pendingRequests, 0);

        // Edit mode has to be on before the rows are clicked, since outside it a click plays.
        m_area->editLabel->emulateClick();
        QVERIFY(m_area->listView->edit);
        m_shell.plays = 0;
        // Each row is looked up again right before its click instead of keeping indexes. The order
        // matters: it is the order of the ids in the request.
        for (const QString& id : qAsConst(picks))
            clickRow(rowWithId(model, id));
        // A click selects, never plays.
        QCOMPARE(m_shell.plays, 0);
        QCOMPARE(m_area->listView->selectionModel()->selectedIndexes().size(), picks.size());

        // Cleared and started only now, so loading the page and selecting rows do not count
        // towards the deletion.
        m_hooks.requests.clear();
        QSignalSpy shownResets(model, &QAbstractItemModel::modelReset);
        QSignalSpy plannedResets(m_area->model(13), &QAbstractItemModel::modelReset);
        QCOMPARE(m_area->commandLabel->text(), QStringLiteral("Loeschen"));
        m_area->commandLabel->emulateClick();

        // Read straight after the click without waiting: the request, the deletion in the store
        // and the reload all have to happen within it.
        QCOMPARE(m_hooks.requests.size(), action.isEmpty() ? 0 : 1);
        if (!action.isEmpty()) {
            QCOMPARE(m_hooks.requests.at(0).value("actionName").toString(), action);
            QCOMPARE(m_hooks.requests.at(0).value("id").toString(), ids);
        }
        QCOMPARE(TestSql::count("rdb_user_stations"), ownLeft);
        QCOMPARE(TestSql::count("localRecordings"), localLeft);
        QCOMPARE(shownResets.size(), reloads);
        // Deleting local recordings reloads only the shown list, once.
        QCOMPARE(plannedResets.size(), 0);
        // Deleting leaves edit mode on; this click must turn it off, which would fail if the
        // deletion had already done so.
        m_area->editLabel->emulateClick();
        QVERIFY(!m_area->listView->edit);
    }

    void clicksPlayOnceAndNeverInEditMode()
    {
        m_area->onMenuChanged(1);
        m_shell.plays = 0;
        m_shell.reenter = true;
        // An invalid index is enough, as the recorder only counts the call. The first click raises
        // plays to 1 and sends a second from inside playIndex; if that were handled too, plays
        // would be 2.
        m_area->onItemClicked(QModelIndex());
        QCOMPARE(m_shell.plays, 1); // the re-entrant click was dropped
        // onEditList switches edit mode each time it is called: on here, off again at the end.
        m_area->onEditList();
        m_area->onItemClicked(QModelIndex());
        QCOMPARE(m_shell.plays, 1);
        m_area->onEditList();
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below;
// without it the program does not link.
HALVANA_TEST_MAIN_GUI(tst_contentWidget)
#include "tst_contentWidget.moc"
