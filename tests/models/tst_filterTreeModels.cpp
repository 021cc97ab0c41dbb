/*
 * Clicks through the filter tree models as a user would and checks what comes out: the selection,
 * the JSON request sent for it, the signals and the shape of the tree. The click tests are table
 * driven: runSteps turns a short step string into clicks on a model, and a list model then fetches
 * with the resulting selection. The two sides meet in m_panel, which is installed as the filter
 * source and pointed at the tree under test before the fetch. The first test needs the choice
 * lists unloaded and loads them all at its end; the later tests rely on that.
 */
#include "FilterTestUtil.h"

#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "models/BroadcastMyFilterModel.h"
#include "models/BroadcastSearchFilterModel.h"
#include "models/BroadcastTippsFilterModel.h"
#include "models/ChannelSearchFilterModel.h"
#include "models/FilterSelection.h"
#include "models/podcastSearchFilterModel.h"
#include "models/stationSearchDataModel.h"
#include "models/stationSkinDefineDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <functional>
#include <memory>

using Builder = std::function<QJsonObject(int, const WebSelection&, const QString&)>;

// A list model that sends what a builder makes of the panel's selection, as the list models do.
class RequestProbe : public kalvoroDataModel
{
public:
    explicit RequestProbe(Builder b)
        : build(std::move(b))
    { }
    // Called with the page, the selected items and the keyword, in that order; clickSequences
    // passes WebActions functions here.
    Builder build;
    // No rows are ever shown from a probe; only the request it sends matters.
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    void fetchMore(const QModelIndex&) override
    {
        // The selection is read at fetch time, not at construction, so clickSequences can create
        // the probe before it makes any clicks.
        const FilterSelection sel;
        doFetchMore(build(page, sel.items, sel.keyword));
    }
};

// Qt Test runs private slots in the order they are declared, so a slot moved above
// lazyFillWhenTheChoiceListArrives would change what that test starts from. A slot ending in _data
// supplies the rows for the slot of the same name.
class tst_filterTreeModels : public PortalTestCase
{
    Q_OBJECT

    PanelStub m_panel;

    // Runs "h:Header", "e:Parent/id" (column 0 of an entry under the top-level row named Parent),
    // "a:id" ("Alle" beside the top-level entry with that id).
    static bool runSteps(FilterTreeModel* model, const QString& steps, QString* why)
    {
        // Steps are separated by blanks, which is why a name holding a blank is written with an
        // underscore: "h:All_Wunschlisten" looks up "All Wunschlisten".
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            const QString what = step.mid(2).replace('_', ' '); // "_" stands for a blank
            QModelIndex idx;
            if (step.startsWith("h:")) {
                idx = findByName(model, what);
            } else if (step.startsWith("e:")) {
                // The parent is looked up by its present name. Once genre 7 is chosen, its
                // top-level row reads "Rock", so the next step is "e:Rock/701" and not
                // "e:Genre/701".
                const QModelIndex top = findByName(model, what.section('/', 0, 0));
                const int id = what.section('/', 1).toInt();
                // The validity check matters: rowCount of an invalid index counts the top-level
                // rows, so an unknown parent would otherwise send the search through those.
                for (int r = 0; top.isValid() && r < model->rowCount(top); ++r) {
                    if (model->index(r, 0, top).data(Qt::UserRole).toInt() == id)
                        idx = model->index(r, 0, top);
                }
            } else if (step.startsWith("a:")) {
                // Column 1 of a top-level row reports the id of the entry beside it, so "a:701"
                // finds the "Alle" that undoes the choice of 701.
                for (int r = 0; r < model->rowCount(); ++r) {
                    if (model->index(r, 1).data(Qt::UserRole).toInt() == what.toInt())
                        idx = model->index(r, 1);
                }
            }
            // Also reached by a misspelt prefix. Stopping here names the bad step; clicking an
            // invalid index would do nothing, and the test would fail later with less to go on.
            if (!idx.isValid()) {
                *why = "no row for step " + step;
                return false;
            }
            model->clicked(idx);
            // The outcome of the wait is dropped on purpose: a header that stays empty shows up as
            // a missing row in the next "e:" step. The header is looked up anew on each poll
            // because the arriving rows may reset the model.
            if (step.startsWith("h:")) {
                // A header whose source is still loading fills when the rows arrive.
                (void)QTest::qWaitFor([&] { return model->rowCount(findByName(model, what)) > 0; }, 5000);
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        TestDatabase::fresh();
        QVERIFY(startPortal());
        FilterSource::install(&m_panel);
    }

    // Withdraws m_panel before the test object that holds it is destroyed.
    void cleanupTestCase() { FilterSource::install(nullptr); }

    // Must run first: the choice lists are not loaded yet.
    void lazyFillWhenTheChoiceListArrives()
    {
        // The answer to getListen is held back until releaseHeld(), which gives the test time to
        // look at a header that is open but still empty.
        fault("getListen", "hold");
        ChannelSearchFilterModel model;
        // Checks the model's signals and indexes against the Qt model rules while the test runs,
        // and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy expanded(&model, &AbstractFilterModel::itemExpanded);

        const QModelIndex genre = findByName(&model, "Genre");
        model.clicked(genre);
        model.clicked(findByName(&model, "Genre")); // asked again while loading: still one fill
        QCOMPARE(model.rowCount(findByName(&model, "Genre")), 0);
        QCOMPARE(model.currentRow, 0);
        // Two clicks on the loading header must share a single request.
        QTRY_COMPARE(requests("getListen").size(), 1);
        // Drops the signals caused by the clicks, so the counts below cover the arrival of the
        // list alone.
        resets.clear();
        expanded.clear();

        releaseHeld();
        QTRY_COMPARE(FilterChoiceLists::genre()->rowCount(), 6);
        QCOMPARE(model.rowCount(findByName(&model, "Genre")), 6);
        QCOMPARE(model.index(1, 0, findByName(&model, "Genre")).data().toString(), QString("Rock"));
        QCOMPARE(resets.size(), 1); // one connection, one refill
        QCOMPARE(expanded.size(), 1);
        QCOMPARE(expanded.first().first().value<QModelIndex>().row(), 0);
        resetPortal();
        // Later tests click an entry straight after its header, without waiting, so each choice
        // list has to be loaded by now.
        QVERIFY(loadAllChoiceLists());
    }

    void clickSequences_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("steps");
        // Type numbers as the rows use them: 0 genre, 1 land, 2 language, 3 station type, 4 wish
        // list, 7 station. Empty means nothing is selected.
        QTest::addColumn<QString>("selection"); // "type:id" in selection order
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("request"); // what the list then sends (no envelope)

        QTest::newRow("station search: genre")
            << "ChannelSearch"
            << "h:Genre e:Genre/7"
            << "0:7"
            << "getSenderMobile"
            << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1,"genre":7})");
        // The sub-genre takes the place of its genre: 701 is selected alone, and 7 is not sent
        // with it.
        QTest::newRow("station search: sub-genre")
            << "ChannelSearch"
            << "h:Genre e:Genre/7 e:Rock/701"
            << "0:701"
            << "getSenderMobile"
            << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1,"genre":701})");
        // "Alle" goes back one level at a time. From 701 it returns to genre 7; in the next row a
        // second "Alle", now found under id 7, clears the genre and the request carries no genre
        // key.
        QTest::newRow("station search: Alle on the sub-genre")
            << "ChannelSearch"
            << "h:Genre e:Genre/7 e:Rock/701 a:701"
            << "0:7"
            << "getSenderMobile"
            << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1,"genre":7})");
        QTest::newRow("station search: Alle twice")
            << "ChannelSearch"
            << "h:Genre e:Genre/7 e:Rock/701 a:701 a:7"
            << ""
            << "getSenderMobile" << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1})");
        // The selection follows the order of the clicks, while each type goes to its own key in
        // the request, so the order has no effect on what is sent.
        QTest::newRow("station search: four groups")
            << "ChannelSearch"
            << "h:Sprache e:Sprache/2 h:Sendertyp e:Sendertyp/3 h:Genre e:Genre/4 h:Land e:Land/1"
            << "2:2 3:3 0:4 1:1"
            << "getSenderMobile"
            << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1,"genre":4,"land":1,)"
                          R"("sprache":2,"sendertyp":3})");
        QTest::newRow("podcast search: sub-genre")
            << "podcastSearch"
            << "h:Genre e:Genre/4 e:Pop/401"
            << "0:401"
            << "getPodcasts" << QByteArray(R"({"actionName":"getPodcasts","page":1,"genre_id":401})");
        QTest::newRow("podcast search: language and genre")
            << "podcastSearch"
            << "h:Sprache e:Sprache/1 h:Genre e:Genre/7"
            << "2:1 0:7"
            << "getPodcasts" << QByteArray(R"({"actionName":"getPodcasts","page":1,"genre_id":7,"language_id":1})");
        QTest::newRow("my programme: wish list")
            << "BroadcastMy"
            << "h:All_Wunschlisten e:All_Wunschlisten/610"
            << "4:610"
            << "getSkinDependentContent"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                          R"("wishlist_id":610,"page":1})");
        // The wish list is clicked last but must stand first in the selection, ahead of the genre.
        QTest::newRow("my programme: wish list ahead of the genre")
            << "BroadcastMy"
            << "h:Genre e:Genre/12 h:All_Wunschlisten e:All_Wunschlisten/611"
            << "4:611 0:12"
            << "getSkinDependentContent"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                          R"("wishlist_id":611,"genre_id":12,"page":1})");
        // Removing the wish list keeps the genre, and wishlist_id falls back to "MEINPROGRAMM"
        // instead of being left out.
        QTest::newRow("my programme: Alle on the wish list")
            << "BroadcastMy"
            << "h:All_Wunschlisten e:All_Wunschlisten/610 h:Genre e:Genre/12 a:610"
            << "0:12"
            << "getSkinDependentContent"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                          R"("wishlist_id":"MEINPROGRAMM","genre_id":12,"page":1})");
        QTest::newRow("broadcast search: genre")
            << "BroadcastSearch"
            << "h:Genre e:Genre/17"
            << "0:17"
            << "getSkinDependentContent"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                          R"("genre_id":17,"page":1})");
        // A chosen station changes the action from getSkinDependentContent to getProgrammSuche.
        // The selection names 4701 twice, the request once.
        QTest::newRow("tips: station") << "BroadcastTipps"
                                       << "h:Sender e:Sender/4701"
                                       << "7:4701 7:4701"
                                       << "getProgrammSuche"
                                       << QByteArray(
                                              R"({"actionName":"getProgrammSuche","channel_ids":"4701","page":1})");
        // The "Sender" header joins the selection after a genre; its id -1 names no station.
        QTest::newRow("tips: genre, then the Sender header")
            << "BroadcastTipps"
            << "h:Genre e:Genre/4 h:Sender"
            << "0:4 7:-1"
            << "getSkinDependentContent"
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","genre":4,"page":1})");
    }

    void clickSequences()
    {
        QFETCH(QString, model);
        QFETCH(QString, steps);
        QFETCH(QString, selection);
        QFETCH(QString, action);
        QFETCH(QByteArray, request);

        // Declared before the tree model so that it is destroyed after it: BroadcastMyFilterModel
        // keeps a pointer to these rows.
        WishRows wishes;
        // The names end in a count, "(3)" and "(1)", so that the label check further down can tell
        // whether it was cut off.
        wishes.lists = {{"Jazz + Rock(3)", 610}, {"Nacht(1)", 611}};
        wishes.deliver();

        std::unique_ptr<FilterTreeModel> m;
        std::unique_ptr<kalvoroDataModel> list;
        if (model == "ChannelSearch") {
            m.reset(new ChannelSearchFilterModel);
            // The station search uses its real list model, the other cases a RequestProbe around
            // the matching builder.
            list.reset(new stationSearchDataModel);
        } else if (model == "podcastSearch") {
            m.reset(new podcastSearchFilterModel);
            list.reset(new RequestProbe(&WebActions::podcastSearch));
        } else if (model == "BroadcastMy") {
            // sourceModel is set through the concrete type before m, which only knows
            // FilterTreeModel, takes ownership.
            auto* my = new BroadcastMyFilterModel;
            my->sourceModel = &wishes;
            m.reset(my);
            list.reset(new RequestProbe(&WebActions::myBroadcasts));
        } else if (model == "BroadcastSearch") {
            m.reset(new BroadcastSearchFilterModel);
            list.reset(new RequestProbe(&WebActions::broadcastSearch));
        } else {
            // Any name not matched above ends up here, so a new model in the table needs its own
            // branch.
            m.reset(new BroadcastTippsFilterModel);
            list.reset(new RequestProbe(&WebActions::skinBroadcasts));
        }
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Links the clicks to the fetch: the list finds its selection through the panel, so this
        // must be set before fetchMore.
        m_panel.model = m.get();

        QString why;
        QVERIFY2(runSteps(m.get(), steps, &why), qPrintable(why));
        QCOMPARE(selectionText(m->selectedItems), selection);
        if (selection.startsWith("4:610")) // the entry shows the wish list without its count
            QCOMPARE(m->index(0, 0).data().toString(), QString("Jazz + Rock"));

        resetPortal();
        list->fetchMore(QModelIndex());
        // Waits until the request has been answered, not just sent.
        QTRY_COMPARE_WITH_TIMEOUT(list->pendingRequests, 0, 15000);
        // Compared as JSON objects, so key order and spacing do not matter but value types do: the
        // number 7 differs from the string "7".
        const QJsonObject expected = QJsonDocument::fromJson(request).object();
        QCOMPARE(lastSent(action), expected);
        // Only the station list is expected to mark itself as filtered, and only with a selection;
        // after "Alle twice" it must be false again.
        QCOMPARE(list->filtered, !selection.isEmpty() && model == "ChannelSearch");
        // The tree model ends with this call while m_panel lives on for the next row.
        m_panel.model = nullptr;
    }

    // Headers and "all" rows carry ids below 1; as a wish list or a station they name nothing.
    void idsBelowOneNameNothing_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("request");
        // What is sent when no wish list is named; ids 0 and -1 must both give exactly this.
        const QByteArray mine = R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                                R"("wishlist_id":"MEINPROGRAMM","page":1})";
        const QByteArray skin = R"({"actionName":"getSkinDependentContent","content":"broadcasts","page":1})";
        // The ids -1, 0 and 1 sit on both sides of the limit: 1 is the lowest that counts as a
        // real entry.
        QTest::newRow("wish list 0") << "my" << 4 << 0 << mine;
        QTest::newRow("wish list -1") << "my" << 4 << -1 << mine;
        QTest::newRow("wish list 1")
            << "my" << 4 << 1
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"broadcasts","useSkin":"1",)"
                          R"("wishlist_id":1,"page":1})");
        QTest::newRow("station 0") << "skin" << 7 << 0 << skin;
        QTest::newRow("station -1") << "skin" << 7 << -1 << skin;
        // With a real station the action changes too, and the id is sent as a string.
        QTest::newRow("station 1") << "skin" << 7 << 1
                                   << QByteArray(R"({"actionName":"getProgrammSuche","channel_ids":"1","page":1})");
    }

    void idsBelowOneNameNothing()
    {
        QFETCH(QString, list);
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(QByteArray, request);
        WebFilterItem item;
        item.type = type;
        item.id = id;
        // The builders are called directly, with neither a tree nor the portal involved.
        const QJsonObject sent = list == "my" ? WebActions::myBroadcasts(1, {item}, QString())
                                              : WebActions::skinBroadcasts(1, {item}, QString());
        QCOMPARE(sent, QJsonDocument::fromJson(request).object());
    }

    void treeShapeAndRoles()
    {
        ChannelSearchFilterModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 4);
        // -1 means that no row has been clicked yet.
        QCOMPARE(model.currentRow, -1);
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::UserRole).isValid());

        model.clicked(findByName(&model, "Genre"));
        model.clicked(findById(&model, 7));
        // The chosen genre has replaced the "Genre" header in row 0.
        const QModelIndex rock = model.index(0, 0);
        QCOMPARE(rock.data().toString(), QString("Rock"));
        QCOMPARE(model.index(0, 1).data().toString(), QString("Alle"));
        QCOMPARE(model.index(0, 1).data(Qt::UserRole).toInt(), 7);
        QVERIFY(!model.index(1, 1).data().isValid()); // a header shows nothing beside it
        // Only column 0 has children; the "Alle" cell beside an open entry must report none.
        QCOMPARE(model.rowCount(model.index(0, 1)), 0);
        QCOMPARE(model.rowCount(rock), 2); // its sub-genres are open
        const QModelIndex sub = model.index(0, 0, rock);
        QCOMPARE(model.parent(sub), rock);
        // Font size depends on level and column: 10 pixels for a sub-genre, 8 for the cell beside
        // it and for the chosen genre above.
        QCOMPARE(sub.data(Qt::FontRole).value<QFont>().pixelSize(), 10);
        QCOMPARE(model.index(0, 1, rock).data(Qt::FontRole).value<QFont>().pixelSize(), 8);
        QCOMPARE(rock.data(Qt::FontRole).value<QFont>().pixelSize(), 8);
    }

    void selectionChangesAreAnnounced()
    {
        ChannelSearchFilterModel model;
        QSignalSpy changed(&model, &AbstractFilterModel::selectChanged);
        model.clicked(findByName(&model, "Genre"));
        QCOMPARE(changed.size(), 0); // opening a header leaves the empty selection alone
        model.clicked(findById(&model, 7));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QString());
        // Holds the same item pointers as the present selection, so setting it again is no change
        // and sends no signal.
        const QList<FilterItem*> same = model.selectedItems;
        model.setSelectedFilterItems(same);
        QCOMPARE(changed.size(), 1);
        FilterItem twin("Rock", FilterItem::Genre, 7, 1);
        model.setSelectedFilterItems({&twin}); // the same id in another item is a change
        QCOMPARE(changed.size(), 2);
        // twin lives on the stack and is destroyed before the model, so the selection has to let
        // go of it first.
        model.setSelectedFilterItems({});
    }

    void resetAndModelChangedWithNoCurrentRow()
    {
        ChannelSearchFilterModel model;
        QSignalSpy expanded(&model, &AbstractFilterModel::itemExpanded);
        QSignalSpy spans(&model, &AbstractFilterModel::spanColumns);
        // No row is current, so itemExpanded is still sent once, but with an invalid index.
        model.reset();
        QCOMPARE(spans.size(), 1);
        QCOMPARE(expanded.size(), 1);
        QVERIFY(!expanded.first().first().value<QModelIndex>().isValid());
        // There are only four top-level rows, so row 9 gives an invalid index.
        model.currentRow = 9;
        model.modelChanged(); // clicks an invalid index: nothing happens
        QVERIFY(model.refreshRequested);
        QCOMPARE(model.selectedItems.size(), 0);
    }

    // Entries that left the tree stay readable while a selection names them (run under ASan).
    void retiredEntriesStayAlive()
    {
        auto model = std::make_unique<ChannelSearchFilterModel>();
        model->clicked(findByName(model.get(), "Genre"));
        model->clicked(findById(model.get(), 4));
        model->clicked(findById(model.get(), 401));
        // Copies the pointers, not the items; the reads at the end of the test depend on the items
        // still existing.
        const QList<FilterItem*> held = model->selectedItems;
        QCOMPARE(selectionText(held), QString("0:401"));
        // "Alle" twice and a new genre: 401 and 4 leave the tree.
        model->clicked(model->index(0, 1));
        model->clicked(model->index(0, 1));
        model->clicked(findByName(model.get(), "Genre"));
        model->clicked(findById(model.get(), 12));
        // Read without a processEvents call in between; roundsDoNotAddUp covers the release of
        // departed items once events have run.
        QCOMPARE(held.first()->id, 401);
        QCOMPARE(held.first()->type, 0);
        QCOMPARE(held.first()->name, QString("Pop aktuell"));
    }

    // Choosing and stepping back over and over: once each round's events are over, what left
    // the tree is freed, so the model holds no more items after twenty rounds than after one;
    // the selection and the entries stepped back to stay usable (run under ASan).
    void roundsDoNotAddUp()
    {
        auto model = std::make_unique<ChannelSearchFilterModel>();
        int afterFirst = 0;
        for (int round = 0; round < 20; ++round) {
            model->clicked(findByName(model.get(), "Genre"));
            model->clicked(findById(model.get(), 4));
            model->clicked(findById(model.get(), 401));
            // Gives the model the chance to free departed items; the checks that follow then prove
            // that the selected one was not among them.
            QCoreApplication::processEvents();
            QCOMPARE(selectionText(model->selectedItems), QString("0:401"));
            QCOMPARE(model->selectedItems.first()->name, QString("Pop aktuell"));
            model->clicked(model->index(0, 1)); // back to 4
            QCoreApplication::processEvents();
            QCOMPARE(selectionText(model->selectedItems), QString("0:4"));
            model->clicked(model->index(0, 1)); // back to the header
            QCoreApplication::processEvents();
            // The baseline is taken after a full round, so whatever the first round leaves in the
            // tree for good is not counted as growth.
            if (round == 0)
                afterFirst = model->itemCount();
        }
        QVERIFY2(model->itemCount() <= afterFirst,
                 qPrintable(QString("%1 > %2").arg(model->itemCount()).arg(afterFirst)));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp and not in a
// header.
HALVANA_TEST_MAIN_CORE(tst_filterTreeModels)
#include "tst_filterTreeModels.moc"
