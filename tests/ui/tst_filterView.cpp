/*
 * Exercises the filter panel: the hit count text, the keyword field, the filter tree of each
 * group, the scroll buttons and the wish list button. The tests share one panel, the singleton
 * fetched in initTestCase(), so group, keyword and selection carry over from one test to the next,
 * and tests that depend on a group set it first. Qt Test runs the slots in the order they are
 * declared, and startState() has to stay ahead of the tests that call setGroup(). Input goes in
 * through slots, widgets and clicks; results are read from the widgets, the filterChanged signal,
 * FilterSource and the requests logged by the test portal.
 */
#include "../models/FilterTestUtil.h"

#include "base/AppHooks.h"
#include "base/Globals.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "models/BroadcastSearchFilterModel.h"
#include "models/BroadcastWishlistFilterModel.h"
#include "models/ChannelSearchFilterModel.h"
#include "models/stationFavoritesDataModel.h"
#include "shell/FilterDelegate.h"
#include "shell/filterView.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>

// Takes the place of the popup that would send a request and report on it: it notes what the panel
// hands over and sends nothing.
class FeedbackHooks : public AppHooks
{
public:
    // The answer given to the panel. While it is true the panel must leave the sending to the
    // hook.
    bool shows = true;
    QList<QJsonObject> requests;
    QStringList texts;
    bool serverResponseFeedback(const QJsonObject& request, const QString& busy, const QString& ok,
                                const QString& error, const QModelIndex&) override
    {
        requests << request;
        // Replaced at each call, while requests grows, so only the texts of the last call can be
        // checked.
        texts = QStringList{busy, ok, error};
        return shows;
    }
};

class tst_filterView : public PortalTestCase
{
    Q_OBJECT

    filterView* m_panel = nullptr;

    // Picks out the one action under test, so other traffic to the portal doesn't disturb the
    // counts.
    QJsonArray wishRequests() { return requests("addToWishList"); }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
        // Loaded before instance() is first called here, since startState() expects the panel to
        // hold the genre list already.
        QVERIFY(loadAllChoiceLists());
        m_panel = filterView::instance();
        QCOMPARE(filterView::instance(), m_panel);
        m_panel->resize(m_panel->width(), 500);
        m_panel->show();
    }

    void imagesAndFontsAreBundled_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* p : {":/Images/arrowUp.png", ":/Images/arrowUpHover.png", ":/Images/arrowUpDisabled.png",
                              ":/Images/arrowDown.png", ":/Images/arrowDownHover.png", ":/Images/arrowDownDisabled.png",
                              ":/Images/icons/Dark-Wunschliste-Unselect-512px.png"})
            QTest::newRow(p) << QString(p);
    }

    void imagesAndFontsAreBundled()
    {
        QFETCH(QString, path);
        // QImage is null both when the resource is missing and when its format can't be read, so
        // this covers the image plugin too.
        QVERIFY(!QImage(path).isNull());
        QVERIFY(!normalFont.isEmpty());
        QVERIFY(!listeFont.isEmpty());
    }

    void startState()
    {
        // The state before any test has touched the scroll bar. Later the buttons follow its value
        // and range, see scrollButtons().
        QVERIFY(m_panel->upButton->isEnabled());
        QVERIFY(!m_panel->downButton->isEnabled());
        QCOMPARE(m_panel->upButton->accessibleName(), QString("Filter nach oben"));
        QCOMPARE(m_panel->downButton->accessibleName(), QString("Filter nach unten"));
        QCOMPARE(m_panel->lineEdit->hintText, QString("Stichwort"));
        QCOMPARE(m_panel->lineEdit->accessibleName(), QString("Filter Stichwort"));
        QCOMPARE(m_panel->countLabel->text(), QString("Trefferanzahl"));
        QVERIFY(m_panel->wishlistLabel->isHidden());
        QCOMPARE(m_panel->genreList, FilterChoiceLists::genre());
        QCOMPARE(FilterSource::instance()->keyword(), QString());
    }

    void countTexts_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wishShown");
        QTest::addColumn<bool>("wishEnabled");
        // The first number is cast to filterView::Group. Counts get a dot after each three digits
        // from the right: 1234567 becomes "1.234.567".
        QTest::newRow("thousands") << 2 << 1234 << "1.234 Sender" << false << false;
        QTest::newRow("millions") << 3 << 1234567 << "1.234.567 Sender" << false << false;
        QTest::newRow("below a thousand") << 4 << 999 << "999 Sender" << false << false;
        // The noun depends on count and group: 1 takes the singular, 0 the plural, as in "0
        // Aufnahmen".
        QTest::newRow("one wish list") << 10 << 1 << "1 Wunschliste" << false << false;
        QTest::newRow("no recordings") << 13 << 0 << "0 Aufnahmen" << false << false;
        QTest::newRow("one broadcast") << 8 << 1 << "1 Sendung" << false << false;
        QTest::newRow("podcasts") << 18 << 2 << "2 Podcasts" << false << false;
        QTest::newRow("one podcast") << 19 << 1 << "1 Podcast" << false << false;
        QTest::newRow("edition podcasts") << 20 << 5 << "5 Treffer" << false << false;
        QTest::newRow("group without filter") << 5 << 7 << "7 Treffer" << false << false;
        // In these rows the wish list button appears only for group 21, and only with a finished
        // count: 0 shows it disabled, 3 enabled, and -1, a search still running, hides it.
        QTest::newRow("search, nothing found") << 21 << 0 << "0 Sendungen" << true << false;
        QTest::newRow("search, three found") << 21 << 3 << "3 Sendungen" << true << true;
        QTest::newRow("search running") << 21 << -1 << "..suche laeuft" << false << false;
    }

    void countTexts()
    {
        QFETCH(int, group);
        QFETCH(int, count);
        QFETCH(QString, text);
        QFETCH(bool, wishShown);
        QFETCH(bool, wishEnabled);
        m_panel->setGroup(filterView::Group(group), nullptr);
        // Here 21 is a count, not the group. It replaces whatever the previous row left behind,
        // and in the "search running" row it lets the following -1 prove that a finished result is
        // taken back.
        m_panel->onResultCountChanged(21);
        m_panel->onResultCountChanged(count);
        QCOMPARE(m_panel->countLabel->text(), text);
        QCOMPARE(!m_panel->wishlistLabel->isHidden(), wishShown);
        if (wishShown)
            QCOMPARE(m_panel->wishlistLabel->isEnabled(), wishEnabled);
    }

    void countsOfAnotherListAreIgnored()
    {
        stationFavoritesDataModel shown;
        stationFavoritesDataModel other;
        // Both lists feed the same slot, so the panel has to tell them apart by the sender. The
        // connections end with the two local models.
        connect(&shown, &kalvoroDataModel::totalCountChanged, m_panel, &filterView::onResultCountChanged);
        connect(&other, &kalvoroDataModel::totalCountChanged, m_panel, &filterView::onResultCountChanged);
        // Makes this list the one whose counts are shown; the 40 sent by the other must then leave
        // "12 Sender" standing.
        m_panel->setGroup(filterView::StationFavorites, &shown);
        emit shown.totalCountChanged(12);
        QCOMPARE(m_panel->countLabel->text(), QString("12 Sender"));
        emit other.totalCountChanged(40);
        QCOMPARE(m_panel->countLabel->text(), QString("12 Sender"));
        emit other.totalCountChanged(-1); // "searching" is shown whoever sends it
        QCOMPARE(m_panel->countLabel->text(), QString("..suche laeuft"));
    }

    void keywordFieldPerGroup_data()
    {
        // Visited in this order. The last group decides, unless it has no filter; then the field
        // stays as the group before it left it: after 2 and 14 it is still shown, after 10 and 5
        // still hidden.
        QTest::addColumn<QList<int>>("groups");
        QTest::addColumn<bool>("visible");
        QTest::newRow("wish lists hide it") << QList<int>{10} << false;
        QTest::newRow("my programme shows it") << QList<int>{10, 8} << true;
        QTest::newRow("a group without filter keeps it hidden") << QList<int>{10, 5} << false;
        QTest::newRow("a group without filter keeps it shown") << QList<int>{2, 14} << true;
    }

    void keywordFieldPerGroup()
    {
        QFETCH(QList<int>, groups);
        QFETCH(bool, visible);
        for (int g : qAsConst(groups))
            m_panel->setGroup(filterView::Group(g), nullptr);
        // isHidden() reports the field's own state, where isVisible() would also depend on the
        // windows around it.
        QCOMPARE(!m_panel->lineEdit->isHidden(), visible);
    }

    void groupsShareTheirFilterModels()
    {
        // Switches the panel as a side effect, so the panel ends in the last group asked for. The
        // pointers returned are compared for identity: equal means one shared model object.
        auto modelOf = [this](int g) {
            m_panel->setGroup(filterView::Group(g), nullptr);
            return m_panel->currentFilterModel;
        };
        QVERIFY(modelOf(10) != nullptr);
        QCOMPARE(modelOf(7), modelOf(10));
        QCOMPARE(modelOf(11), modelOf(12));
        QCOMPARE(modelOf(18), modelOf(20));
        QVERIFY(modelOf(19) != modelOf(10));
        QVERIFY(qobject_cast<BroadcastWishlistFilterModel*>(modelOf(19)));

        m_panel->setGroup(filterView::StationFavorites, nullptr);
        AbstractFilterModel* fav = m_panel->currentFilterModel;
        QCOMPARE(selectionText(m_panel->getSelectedFilterItem()), QString("4:-1"));
        // Without a filter model of its own, the group leaves the previous model in the tree. The
        // selection must be empty all the same, so it has to follow currentFilterModel and not the
        // model the tree displays.
        m_panel->setGroup(filterView::NoFilter5, nullptr);
        QCOMPARE(m_panel->currentFilterModel, nullptr);
        QCOMPARE(m_panel->treeView->model(), fav); // the tree keeps showing it
        QVERIFY(m_panel->getSelectedFilterItem().isEmpty());
        QVERIFY(FilterSource::currentSelection().isEmpty());
    }

    void columnsAndSpans()
    {
        // A fixed width makes the column widths predictable: 113 + 37 = 150, which leaves 10 of
        // the 160 pixels.
        m_panel->treeView->setFixedWidth(160);
        m_panel->setGroup(filterView::StationSearch, nullptr);
        QCOMPARE(m_panel->treeView->columnWidth(0), 113);
        QCOMPARE(m_panel->treeView->columnWidth(1), 37);
        QVERIFY(m_panel->treeView->isFirstColumnSpanned(0, QModelIndex())); // a header
        // setFixedWidth() sets both limits; they go back to Qt's defaults because the later tests
        // use the same tree.
        m_panel->treeView->setMinimumWidth(0);
        m_panel->treeView->setMaximumWidth(QWIDGETSIZE_MAX);
    }

    void treeClicksOpenCloseAndChoose()
    {
        m_panel->setGroup(filterView::StationSearch, nullptr);
        auto* model = qobject_cast<ChannelSearchFilterModel*>(m_panel->currentFilterModel);
        QVERIFY(model);
        // Counts only real changes of the filter: opening and closing a header must leave it at 0,
        // choosing Rock makes it 1 and "Alle" 2.
        QSignalSpy changed(m_panel, &filterView::filterChanged);
        const QModelIndex genre = findByName(model, "Genre");
        m_panel->slotClicked(genre); // no rows yet: the model opens and fills it
        QCOMPARE(model->rowCount(genre), 6);
        QVERIFY(m_panel->treeView->isExpanded(genre));
        QCOMPARE(changed.size(), 0);

        m_panel->slotClicked(genre); // open: closes, no current row
        QVERIFY(!m_panel->treeView->isExpanded(genre));
        QCOMPARE(model->currentRow, -1);
        m_panel->slotClicked(genre); // closed with rows: only opens
        QVERIFY(m_panel->treeView->isExpanded(genre));
        QCOMPARE(changed.size(), 0);

        m_panel->slotClicked(model->index(1, 0, genre)); // Rock
        QCOMPARE(changed.size(), 1);
        QCOMPARE(selectionText(FilterSource::currentSelection()), QString("0:7"));
        // Once an entry is chosen the second column is in use, so the header may no longer stretch
        // across it.
        QVERIFY(!m_panel->treeView->isFirstColumnSpanned(0, QModelIndex())); // "Alle" beside it
        m_panel->slotClicked(model->index(0, 1));                            // "Alle"
        QCOMPARE(changed.size(), 2);
        QVERIFY(FilterSource::currentSelection().isEmpty());
        QCOMPARE(model->currentRow, -1);
    }

    void keywordChangesAreQueued()
    {
        m_panel->setGroup(filterView::StationFavorites, nullptr);
        QSignalSpy changed(m_panel, &filterView::filterChanged);
        m_panel->lineEdit->setText("Jazz ");
        // Setting the text must not emit at once; the signal arrives only when the event loop
        // runs, which QTRY_COMPARE lets it do.
        QCOMPARE(changed.size(), 0);
        QTRY_COMPARE(changed.size(), 1);
        // The trailing blank is kept, so the keyword reaches FilterSource untrimmed.
        QCOMPARE(FilterSource::currentKeyword(), QString("Jazz "));
        m_panel->lineEdit->clear();
        // Waiting here also uses up the queued signal, so it can't reach the spy of a later test.
        QTRY_COMPARE(changed.size(), 2);
    }

    void scrollButtons()
    {
        QScrollBar* bar = m_panel->treeView->verticalScrollBar();
        // The range is set by hand instead of filling the tree. No events are processed between
        // the steps, so the tree gets no chance to lay itself out and replace it.
        bar->setRange(0, 40);
        QVERIFY(m_panel->downButton->isEnabled());
        bar->setValue(40);
        QVERIFY(!m_panel->downButton->isEnabled());
        QVERIFY(m_panel->upButton->isEnabled());
        bar->setValue(0);
        QVERIFY(!m_panel->upButton->isEnabled());
        QVERIFY(m_panel->downButton->isEnabled());
        // Minimum and maximum coincide, so there is nothing to scroll to in either direction.
        bar->setRange(0, 0);
        QVERIFY(!m_panel->upButton->isEnabled());
        QVERIFY(!m_panel->downButton->isEnabled());
    }

    void wishListButton_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("genre");          // chosen in the search tree, 0 none
        QTest::addColumn<QByteArray>("request"); // "" when nothing is sent
        QTest::newRow("no keyword, no genre") << "" << 0 << QByteArray();
        // A genre that wasn't chosen is sent as genre_id 0 instead of being left out.
        QTest::newRow("keyword only") << "Jazz" << 0
                                      << QByteArray(
                                             R"({"actionName":"addToWishList","stichwort":"Jazz","genre_id":0})");
        QTest::newRow("genre only") << "" << 7
                                    << QByteArray(R"({"actionName":"addToWishList","stichwort":"","genre_id":7})");
        QTest::newRow("keyword and sub-genre")
            << "Krimi" << 701 << QByteArray(R"({"actionName":"addToWishList","stichwort":"Krimi","genre_id":701})");
    }

    void wishListButton()
    {
        QFETCH(QString, keyword);
        QFETCH(int, genre);
        QFETCH(QByteArray, request);
        // The expected request counts start from an empty log in each row.
        resetPortal();
        m_panel->setGroup(filterView::BroadcastSearch, nullptr);
        auto* model = qobject_cast<BroadcastSearchFilterModel*>(m_panel->currentFilterModel);
        QVERIFY(model);
        // The shared model may still hold the previous row's choice. Choices here go at most two
        // levels deep, a genre and a sub-genre, hence two clicks to take one back.
        model->clicked(model->index(0, 1)); // start from "Genre"
        model->clicked(model->index(0, 1));
        if (genre) {
            model->clicked(findByName(model, "Genre"));
            // Sub-genre ids carry the genre in front: 701 / 100 = 7. Genre 7 is clicked first so
            // that its children exist when 701 is looked up; a plain 7 needs this one click.
            model->clicked(findById(model, genre > 100 ? genre / 100 : genre));
            if (genre > 100)
                model->clicked(findById(model, genre));
        }
        m_panel->lineEdit->setText(keyword);
        // A count above 0 enables the button; a disabled label would not react to the click.
        m_panel->onResultCountChanged(3);
        QVERIFY(m_panel->wishlistLabel->isEnabled());
        QTest::mouseClick(m_panel->wishlistLabel, Qt::LeftButton);
        if (request.isEmpty()) {
            // A request that must not come can't be waited for, so a fixed time is allowed for one
            // to turn up.
            QTest::qWait(300);
            QCOMPARE(wishRequests().size(), 0);
        } else {
            QTRY_COMPARE(wishRequests().size(), 1);
            // Compared as JSON objects without the envelope, so neither the order of the keys nor
            // the fields common to requests matter.
            QCOMPARE(TestPortal::withoutEnvelope(json(wishRequests().first())),
                     QJsonDocument::fromJson(request).object());
        }
        // The panel is shared, so the keyword must not reach the next row or test.
        m_panel->lineEdit->clear();
    }

    void wishListButtonGoesThroughThePopupWhenThereIsOne()
    {
        resetPortal();
        FeedbackHooks hooks;
        AppHooks::install(&hooks);
        m_panel->setGroup(filterView::BroadcastSearch, nullptr);
        m_panel->lineEdit->setText("Jazz");
        // Called directly, so neither a hit count nor an enabled button is needed here.
        m_panel->slotSearchAsWishList();
        // The hooks object is local and must be uninstalled before it goes out of scope. This
        // comes ahead of the comparisons because a failing one leaves the function at once.
        AppHooks::install(nullptr);
        QCOMPARE(hooks.requests.size(), 1);
        QCOMPARE(hooks.requests.first().value("stichwort").toString(), QString("Jazz"));
        QCOMPARE(hooks.texts, QStringList({"Erstelle Wunschliste...", "Wunschliste erfolgreich erstellt",
                                           "Fehler beim erstellen der Wunschliste"}));
        QTest::qWait(200);
        QCOMPARE(wishRequests().size(), 0); // the popup sends it, not the panel
        m_panel->lineEdit->clear();
    }
};

HALVANA_TEST_MAIN_GUI(tst_filterView)
#include "tst_filterView.moc"
