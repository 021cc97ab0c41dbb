#include "PopupTestHost.h"

#include "app/AppHooks.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "models/kalvoroDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "ui/ContentWidget.h"
#include "ui/FirstHelpPopup.h"
#include "ui/Label.h"
#include "ui/LineEdit.h"
#include "ui/Navi.h"
#include "ui/ShellHooks.h"
#include "ui/WaitingSpinnerWidget.h"
#include "views/AbstractListView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>

// Records what the content area asks of the window.
class RecordingShell : public ShellHooks
{
public:
    ContentWidget* area = nullptr;
    int plays = 0;
    bool reenter = false;
    void playIndex(const QModelIndex& index, const QModelIndex&) override
    {
        ++plays;
        if (reenter) {
            reenter = false;
            area->onItemClicked(index); // a click that arrives while this one is handled
        }
    }
};

class tst_contentWidget : public PortalTestCase
{
    Q_OBJECT

    QWidget* m_host = nullptr;
    ContentWidget* m_area = nullptr;
    RecordingShell m_shell;

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::fixZoom();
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
    }

    void cleanupTestCase()
    {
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

        QTest::newRow("favourites") << 1 << "ChannelDelegate" << 2 << "Sender anlegen" << true;
        QTest::newRow("top") << 2 << "ChannelDelegate" << 3 << "" << false;
        QTest::newRow("recent") << 3 << "ChannelDelegate" << 4 << "" << false;
        QTest::newRow("station search") << 4 << "ChannelDelegate" << 1 << "" << false;
        QTest::newRow("near by") << 6 << "ChannelDelegate" << 6 << "" << false;
        QTest::newRow("podcast search") << 8 << "podcastDelegate" << 18 << "" << false;
        QTest::newRow("my podcasts") << 9 << "podcastDelegate" << 19 << "Podcast anlegen" << false;
        QTest::newRow("local recordings") << 12 << "localrecordingDelegate" << 13 << "" << true;
        QTest::newRow("planned local") << 13 << "localrecordingDelegate" << 15 << "" << false;
        QTest::newRow("cloud recordings") << 16 << "cloudrecordingDelegate" << 16 << "" << true;
        QTest::newRow("planned cloud") << 17 << "cloudrecordingDelegate" << 17 << "" << false;
        QTest::newRow("my programme") << 19 << "BroadcastDelegate" << 8 << "" << false;
        QTest::newRow("wish lists") << 21 << "WishlistDelegate" << 10 << "" << true;
        QTest::newRow("tips") << 22 << "BroadcastDelegate" << 11 << "" << false;
        QTest::newRow("broadcast search") << 23 << "BroadcastDelegate" << 21 << "" << false;
        QTest::newRow("skin stations") << 39 << "ChannelDelegate" << 7 << "" << false;
        QTest::newRow("skin broadcasts") << 40 << "BroadcastDelegate" << 12 << "" << false;
        QTest::newRow("skin podcasts") << 41 << "podcastDelegate" << 20 << "" << false;
    }

    void pages()
    {
        QFETCH(int, id);
        QFETCH(QString, delegateClass);
        QFETCH(int, group);
        QFETCH(QString, command);
        QFETCH(bool, editable);
        filterView::instance()->lineEdit->setText(QStringLiteral("abc"));
        m_area->onMenuChanged(id);
        QVERIFY(m_area->model(id));
        QCOMPARE(m_area->listView->model(), m_area->model(id));
        QCOMPARE(QString::fromLatin1(m_area->listView->itemDelegate()->metaObject()->className()), delegateClass);
        QCOMPARE(filterView::instance()->currentGroup, group);
        QCOMPARE(m_area->commandLabel->isVisibleTo(m_area), !command.isEmpty());
        if (!command.isEmpty())
            QCOMPARE(m_area->commandLabel->text(), command);
        QCOMPARE(m_area->editLabel->isVisibleTo(m_area), editable);
        QCOMPARE(m_area->editLabel->text(), QStringLiteral("Bearbeiten"));
        QVERIFY(!m_area->listView->edit);
        QCOMPARE(filterView::instance()->lineEdit->text(), QString());
    }

    void idWithoutPageKeepsModelAndReloads()
    {
        m_area->onMenuChanged(9);
        kalvoroDataModel* shown = m_area->model(9);
        filterView::instance()->lineEdit->setText(QStringLiteral("abc"));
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
        navi->subItems(0).at(1)->emulateClick();
        QCOMPARE(m_area->titleLabel->text(), QStringLiteral("Sender - Favoriten"));
        QCOMPARE(m_area->listView->model(), m_area->model(1));
        m_area->setNavi(nullptr);
        delete navi;
    }

    void gridFitting_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cell"); // -1: the grid stays
        QTest::newRow("shrinks, six columns") << 1000 << 166;
        QTest::newRow("grows, five columns") << 950 << 189;
        QTest::newRow("remainder under 6") << 904 << -1;
        QTest::newRow("exact fit") << 900 << -1;
        QTest::newRow("no whole cell, tiny") << 5 << -1;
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
        model->filtered = filtered;
        emit model->totalCountChanged(0);
        QCOMPARE(notices.size(), (noHits.isEmpty() && !firstHelp) ? 0 : 1);
        if (notices.isEmpty())
            return;
        QPointer<QWidget> notice = notices.at(0).at(0).value<QWidget*>();
        QCOMPARE(notice->parentWidget(), m_area->listView);
        if (!noHits.isEmpty()) {
            QCOMPARE(qobject_cast<Label*>(notice)->text(), noHits);
            QCOMPARE(notice->y(), (m_area->listView->height() - notice->height()) / 2 - 20);
        } else {
            QVERIFY(qobject_cast<FirstHelpPopup*>(notice));
        }
        // The next request closes it.
        emit model->requestStarted();
        QTRY_VERIFY(!notice);
        emit model->requestDone();
    }

    void modelNotShownIsIgnored()
    {
        m_area->onMenuChanged(9);
        QSignalSpy notices(m_area, &ContentWidget::emptyNoticeShown);
        QSignalSpy closing(m_area, &ContentWidget::closeFirstHelp);
        emit m_area->model(1)->totalCountChanged(0);
        QCOMPARE(notices.size(), 0);
        QCOMPARE(closing.size(), 0);
    }

    void spinnerFollowsTheShownModel()
    {
        m_area->onMenuChanged(9);
        kalvoroDataModel* shown = m_area->model(9);
        kalvoroDataModel* other = m_area->model(2);
        QTRY_COMPARE(shown->pendingRequests, 0);
        emit other->requestStarted();
        QVERIFY(m_area->spinner);
        QVERIFY(m_area->spinner->isSpinning());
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

    void clicksPlayOnceAndNeverInEditMode()
    {
        m_area->onMenuChanged(1);
        m_shell.plays = 0;
        m_shell.reenter = true;
        m_area->onItemClicked(QModelIndex());
        QCOMPARE(m_shell.plays, 1); // the re-entrant click was dropped
        m_area->onEditList();
        m_area->onItemClicked(QModelIndex());
        QCOMPARE(m_shell.plays, 1);
        m_area->onEditList();
    }
};

HALVANA_TEST_MAIN_GUI(tst_contentWidget)
#include "tst_contentWidget.moc"
