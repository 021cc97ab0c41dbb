/*
 * Drives the one-level filter models against a test portal and compares their rows, the selection
 * a click leaves and the items they keep alive. The genre list is shared by all models and stays
 * loaded once the first test has fetched it, so the later tests expect its six rows from the start
 * and depend on that order. m_panel stands in for the panel that shows a model; the wish list
 * tests change its model to steer where a choice made on one page arrives on another. A model is
 * normally shown with modelChanged() and then clicked, and both steps can rebuild its rows.
 */
#include "FilterTestUtil.h"

#include "base/AppHooks.h"
#include "models/BroadcastMyFilterModel.h"
#include "models/BroadcastWishlistFilterModel.h"
#include "models/ChannelFavoriteFilterModel.h"
#include "models/ChannelLastHeardFilterModel.h"
#include "models/ChannelNearByFilterModel.h"
#include "models/ChannelTopFilterModel.h"
#include "models/cloudRecordingMyFilterModel.h"
#include "models/cloudRecordingPlannedFilterModel.h"
#include "models/localRecordingMyFilterModel.h"
#include "models/localRecordingPlannedFilterModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

// Records the navigation calls in order, so that comparing the whole list catches a wrong target
// as well as a second call for one click.
class NaviHooks : public AppHooks
{
public:
    QList<QPair<int, int>> navi;
    void setCurrentNavSubItem(int mainItemId, int subItemId) override { navi << qMakePair(mainItemId, subItemId); }
};

class tst_flatFilterModels : public PortalTestCase
{
    Q_OBJECT

    PanelStub m_panel;

    // The caller owns the returned model. The last return serves "LocalPlanned" and any name not
    // matched above it, so a model added to the table needs its own branch before that line.
    static AbstractFilterModel* make(const QString& name)
    {
        if (name == "Favorites")
            return new ChannelFavoriteFilterModel;
        if (name == "LastHeard")
            return new ChannelLastHeardFilterModel;
        if (name == "NearBy")
            return new ChannelNearByFilterModel;
        if (name == "Top")
            return new ChannelTopFilterModel;
        if (name == "CloudMy")
            return new cloudRecordingMyFilterModel;
        if (name == "CloudPlanned")
            return new cloudRecordingPlannedFilterModel;
        if (name == "LocalMy")
            return new localRecordingMyFilterModel;
        return new localRecordingPlannedFilterModel;
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
        FilterSource::install(&m_panel);
    }

    void cleanupTestCase()
    {
        // m_panel dies with this object, so the pointer installed in initTestCase() is withdrawn
        // first.
        FilterSource::install(nullptr);
        AppHooks::install(nullptr);
    }

    // Must run first: the genre list is not loaded yet.
    void fillWhenTheGenreListArrives()
    {
        // The reply is kept back until releaseHeld(), which gives the test a stretch of time in
        // which the model exists without genres.
        fault("getListen", "hold");
        ChannelTopFilterModel top;
        QAbstractItemModelTester tester(&top, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&top, &QAbstractItemModel::modelReset);
        // Without genres the model still has its fixed first row; the six entries that arrive
        // later make it 1 + 6 = 7.
        QCOMPARE(top.rowCount(), 1);
        QCOMPARE(top.index(0, 0).data().toString(), QString("Topsender Alle Genres"));
        top.modelChanged();
        top.clicked(top.index(0, 0)); // rebuilt again while loading: still one connection
        QTRY_COMPARE(requests("getListen").size(), 1);

        // Built while the genre list is still loading, so the compare after the reply can show
        // that its single row stays as it is.
        cloudRecordingPlannedFilterModel planned; // has no genre rows and never asks for them
        QCOMPARE(planned.rowCount(), 1);
        QCOMPARE(planned.index(0, 0).data().toString(), QString("Alle Aufnahmen"));

        // Showing and clicking may have reset the model already. From here on just the arrival of
        // the list counts, and a doubled connection would show up as two resets.
        resets.clear();
        releaseHeld();
        // The wait is on the shared list. The filter model is then compared without a further
        // wait, so it must have been rebuilt by the time the list is seen to be full.
        QTRY_COMPARE(FilterChoiceLists::genre()->rowCount(), 6);
        QCOMPARE(top.rowCount(), 7);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(planned.rowCount(), 1);
        QCOMPARE(requests("getListen").size(), 1);
        resetPortal();
    }

    // A selection is written as "type:id", so "0:7" is the item of type 0 with id 7, and an empty
    // text means nothing is selected.
    void selections_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QList<int>>("clicks"); // rows clicked after the panel showed the model
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("selection");
        // The marker has to differ from 0, because 0 is what the "all genres" row emits.
        QTest::addColumn<int>("genre"); // last genreChanged, -99 when none is emitted
        using L = QList<int>;
        // Favourites have two fixed rows before the six genres, hence 8. Genre 7 is therefore at
        // row 3 here and at row 2 in the lists with one fixed row. With no click at all, showing
        // the model already selects "4:-1".
        QTest::newRow("favourites shown") << "Favorites" << L{} << 8 << "4:-1" << -99;
        QTest::newRow("favourites: Eigene Sender") << "Favorites" << L{1} << 8 << "5:-2" << -99;
        QTest::newRow("favourites: a genre") << "Favorites" << L{3} << 8 << "0:7" << -99;
        QTest::newRow("favourites: back to Alle Sender") << "Favorites" << L{3, 0} << 8 << "4:-1" << -99;
        QTest::newRow("recent shown") << "LastHeard" << L{} << 7 << "" << -99;
        // Here the "all" row leaves the selection empty, unlike in the favourites, where the same
        // choice is an item of its own.
        QTest::newRow("recent: Alle Sender") << "LastHeard" << L{2, 0} << 7 << "" << -99;
        QTest::newRow("recent: a genre") << "LastHeard" << L{2} << 7 << "0:7" << -99;
        QTest::newRow("near by: a genre") << "NearBy" << L{3} << 7 << "0:12" << -99;
        QTest::newRow("top: a genre") << "Top" << L{2} << 7 << "0:7" << 7;
        QTest::newRow("top: all genres") << "Top" << L{2, 0} << 7 << "" << 0;
        QTest::newRow("finished cloud: a genre") << "CloudMy" << L{1} << 7 << "0:4" << 4;
        // The click selects nothing but still emits genre 0, so a receiver hears of it.
        QTest::newRow("planned cloud: the one row") << "CloudPlanned" << L{0} << 1 << "" << 0;
        QTest::newRow("finished local: a genre") << "LocalMy" << L{2} << 7 << "0:7" << 7;
        QTest::newRow("planned local: a genre") << "LocalPlanned" << L{1} << 7 << "0:4" << 4;
    }

    void selections()
    {
        QFETCH(QString, model);
        QFETCH(QList<int>, clicks);
        QFETCH(int, rows);
        QFETCH(QString, selection);
        QFETCH(int, genre);
        std::unique_ptr<AbstractFilterModel> m(make(model));
        // Attached before the model is shown, so the rebuilds caused by showing and clicking are
        // checked too. Declared after m, it is also destroyed before the model it watches.
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        int lastGenre = -99;
        // Not every model made here has this signal, so it is looked up by its signature and
        // connected by name through the common base pointer.
        if (m->metaObject()->indexOfSignal("genreChanged(int)") >= 0)
            connect(m.get(), SIGNAL(genreChanged(int)), this, SLOT(noteGenre(int)));
        m_genre = &lastGenre;

        m->modelChanged(); // the panel shows it
        // The index is fetched anew for each click, since the click before it may have rebuilt the
        // rows.
        for (int row : qAsConst(clicks))
            m->clicked(m->index(row, 0));
        QCOMPARE(m->rowCount(), rows);
        QCOMPARE(selectionText(m->selectedItems), selection);
        QCOMPARE(lastGenre, genre);
        m_genre = nullptr;
    }

    void localListsCarryTheSubGenreIds()
    {
        localRecordingMyFilterModel local;
        ChannelTopFilterModel top;
        // Neither model is shown first. Their rows are there from construction, because the genre
        // list was loaded by an earlier test.
        const QModelIndex rock = findById(&local, 7);
        local.clicked(rock);
        QCOMPARE(local.selectedItems.size(), 1);
        QCOMPARE(local.selectedItems.first()->ids, QStringList({"701", "702"}));
        top.clicked(findById(&top, 7));
        // The same genre in a station list has an empty ids list, so the sub-genre ids belong to
        // the local recordings' rows and not to the genre in general.
        QCOMPARE(top.selectedItems.first()->ids, QStringList());
    }

    void rebuildKeepsTheCurrentRowById()
    {
        ChannelFavoriteFilterModel fav;
        fav.modelChanged();
        fav.clicked(fav.index(4, 0)); // Klassik
        // Keeps the address of the selected item, so that the rebuild can be seen to replace the
        // item and not merely to refill it.
        FilterItem* before = fav.selectedItems.first();
        fav.update();
        QCOMPARE(fav.currentRow, 4);
        QCOMPARE(selectionText(fav.selectedItems), QString("0:12"));
        QVERIFY(fav.selectedItems.first() != before); // a new row of the rebuild
        // No events are processed between update() and this read. Retired rows are freed once the
        // events of the rebuild are over, so a wait inserted before this line would leave the
        // pointer dangling.
        QCOMPARE(before->id, 12);                     // the old one is still readable
    }

    // A rebuild takes rows out of the list while the selection still names them (run under ASan).
    void retiredRowsStayAlive()
    {
        ChannelTopFilterModel top;
        top.modelChanged();
        top.clicked(top.index(2, 0));
        // This copies the pointers and not the items. The model's own list changes with the next
        // click, while these addresses still name the rows of the earlier build.
        const QList<FilterItem*> held = top.selectedItems;
        top.clicked(top.index(3, 0)); // rebuilds: row 2 of before is gone from the list
        top.onRequestDone();          // and again, as when the genre list reloads
        QCOMPARE(held.first()->id, 7);
        QCOMPARE(held.first()->type, 0);
        QCOMPARE(selectionText(top.selectedItems), QString("0:12"));
    }

    // Once the events of a rebuild are over, its retired rows are freed: fifty rebuilds hold no
    // more items than one, and the selection stays readable (run under ASan).
    void rebuildsDoNotAddUp()
    {
        ChannelTopFilterModel top;
        top.modelChanged();
        top.clicked(top.index(2, 0));
        QCoreApplication::processEvents();
        for (int i = 0; i < 50; ++i) {
            // Alternates between rows 2 and 3, so the selection changes in each round. The last
            // round has i = 49 and picks row 3, which is why "0:12" is expected at the end.
            top.clicked(top.index(2 + i % 2, 0));
            top.onRequestDone();
            QCoreApplication::processEvents();
            QCOMPARE(top.selectedItems.first()->type, 0);
        }
        // The root, the rows of the list and the selection (which may name a row of the list before).
        const int bound = 1 + top.rowCount() + top.selectedItems.size();
        QVERIFY2(top.itemCount() <= bound, qPrintable(QString("%1 > %2").arg(top.itemCount()).arg(bound)));
        QCOMPARE(selectionText(top.selectedItems), QString("0:12"));
        QCOMPARE(top.selectedItems.first()->name, top.index(3, 0).data().toString());
    }

    void wishlistRebuildsWhenItsSourceIsSet()
    {
        BroadcastWishlistFilterModel wl;
        QAbstractItemModelTester tester(&wl, QAbstractItemModelTester::FailureReportingMode::QtTest);
        wl.modelChanged();
        QCOMPARE(wl.rowCount(), 0);

        WishRows loaded;
        loaded.lists = {{"Jazz(3)", 610}, {"Nacht + Pop(1)", 611}};
        loaded.deliver();
        // The source is already filled, so the rows must appear from setting it, with no later
        // signal to help.
        wl.setSourceModel(&loaded);
        QCOMPARE(wl.rowCount(), 2);
        QCOMPARE(wl.index(1, 0).data().toString(), QString("Nacht + Pop(1)"));
        QCOMPARE(wl.index(1, 0).data(Qt::UserRole).toInt(), 611);

        WishRows later;
        later.lists = {{"Krimi(2)", 700}};
        wl.setSourceModel(&later);
        // The new source has not delivered yet. The two rows of the old source must be gone at
        // once, and the empty source must have been asked exactly one time.
        QCOMPARE(wl.rowCount(), 0);
        QCOMPARE(later.fetches, 1);
        wl.modelChanged(); // asked again while loading: still one connection
        later.deliver();
        QCOMPARE(wl.rowCount(), 1);

        BroadcastWishlistFilterModel podcasts; // the subscribed podcasts' list never gets a source
        podcasts.modelChanged();
        QCOMPARE(podcasts.rowCount(), 0);
    }

    void wishlistClickOpensMyProgrammeAndChoosesIt_data()
    {
        QTest::addColumn<QString>("before"); // wish list already chosen in "Mein Programm" ("" none)
        QTest::addColumn<int>("clickedRow");
        QTest::addColumn<QString>("selection");
        QTest::newRow("nothing chosen yet") << "" << 1 << "4:611";
        QTest::newRow("another wish list chosen") << "610" << 1 << "4:611";
        // A second request for the wish list that is already chosen must leave it chosen and not
        // switch it off.
        QTest::newRow("the same wish list chosen") << "611" << 1 << "4:611";
    }

    void wishlistClickOpensMyProgrammeAndChoosesIt()
    {
        QFETCH(QString, before);
        QFETCH(int, clickedRow);
        QFETCH(QString, selection);
        NaviHooks hooks;
        AppHooks::install(&hooks);
        WishRows wishes;
        wishes.lists = {{"Jazz(3)", 610}, {"Nacht(1)", 611}};
        wishes.deliver();

        BroadcastWishlistFilterModel wl;
        wl.setSourceModel(&wishes);
        BroadcastMyFilterModel my;
        my.sourceModel = &wishes;
        QAbstractItemModelTester tester(&my, QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (!before.isEmpty()) {
            // The wish list is reached in two steps: the group row is clicked first, then the row
            // with the id is looked up in the list as it stands after that click.
            my.clicked(findByName(&my, "All Wunschlisten"));
            my.clicked(findById(&my, before.toInt()));
            QCOMPARE(selectionText(my.selectedItems), "4:" + before);
        }

        wl.clicked(wl.index(clickedRow, 0));
        QCOMPARE(hooks.navi, (QList<QPair<int, int>>{{18, 19}}));
        // The clicked list keeps no choice of its own; the choice shows up in the other model.
        QCOMPARE(wl.currentRow, -1);
        QCOMPARE(wl.selectedItems.size(), 0);
        // The panel gets this model after the click, so the choice must be kept until the page is
        // showing. That is also why the next compare waits.
        m_panel.model = &my; // the page switch: the panel now shows "Mein Programm"
        QTRY_COMPARE(selectionText(my.selectedItems), selection);
        // The source row reads "Nacht(1)"; the chosen row shows the name without the count in
        // brackets.
        QCOMPARE(my.index(0, 0).data().toString(), QString("Nacht"));
        m_panel.model = nullptr;
        AppHooks::install(nullptr);
    }

    void wishlistChoiceIsDroppedWhenAnotherPageShows()
    {
        WishRows wishes;
        wishes.lists = {{"Jazz(3)", 610}};
        wishes.deliver();
        BroadcastWishlistFilterModel wl;
        wl.setSourceModel(&wishes);
        BroadcastMyFilterModel my;
        my.sourceModel = &wishes;
        ChannelTopFilterModel other;
        m_panel.model = &other;
        wl.clicked(wl.index(0, 0));
        // There is no signal to wait for when nothing should happen, so a fixed time is given for
        // the choice to arrive at the wrong model.
        QTest::qWait(150);
        QCOMPARE(my.selectedItems.size(), 0);
        QCOMPARE(other.selectedItems.size(), 0);
        m_panel.model = nullptr;
    }

public slots:
    // Placed among the public slots because Qt Test runs the private slots as test functions. The
    // connect by name finds it here as well.
    void noteGenre(int id)
    {
        if (m_genre)
            *m_genre = id;
    }

private:
    // Points to a local of selections() while signals are to be noted; when it is null,
    // noteGenre() ignores them.
    int* m_genre = nullptr;
};

HALVANA_TEST_MAIN_CORE(tst_flatFilterModels)
#include "tst_flatFilterModels.moc"
