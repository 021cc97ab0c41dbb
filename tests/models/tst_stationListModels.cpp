/*
 * Tests six station list models against a test portal: the request each one sends, paging to the
 * end, a reply with a single object, and the favourites list that mixes own stations from the
 * database with the portal's rows. The data tables name a model by a short text, which make()
 * turns into an object and action() into the portal's action name. A test asks for rows with
 * fetchMore, waits in settle, then looks at the rows and the recorded requests. Since init() runs
 * before each data row, no case inherits own stations from the one before.
 */
#include "ListModelTestCase.h"

#include "data/Database.h"
#include "models/stationFavoritesDataModel.h"
#include "models/stationNearByDataModel.h"
#include "models/stationRecentDataModel.h"
#include "models/stationSearchDataModel.h"
#include "models/stationSkinDefineDataModel.h"
#include "models/stationTopStationsDataModel.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>

#include <memory>

class tst_stationListModels : public ListModelTestCase
{
    Q_OBJECT

    kalvoroDataModel* make(const QString& name) const override
    {
        // The caller owns the object; the tests here hold it in a unique_ptr. A name that matches
        // none of the tests ends at the near by model, so a misspelt name shows only as a wrong
        // request or row count.
        if (name == "Favorites")
            return new stationFavoritesDataModel;
        if (name == "SkinDefine")
            return new stationSkinDefineDataModel;
        if (name == "Recent")
            return new stationRecentDataModel;
        if (name == "Search")
            return new stationSearchDataModel;
        if (name == "Top")
            return new stationTopStationsDataModel;
        return new stationNearByDataModel;
    }

    QString action(const QString& name) const override
    {
        // Has to know the same names as make(), with the same last resort. If the two differ, a
        // test looks for its requests under the wrong action and finds none.
        if (name == "Favorites")
            return "getFavoriten";
        if (name == "SkinDefine")
            return "getSkinDependentContent";
        if (name == "Recent")
            return "getRecentSender";
        if (name == "Search")
            return "getSenderMobile";
        if (name == "Top")
            return "getTopsenderMobile";
        return "getNearestChannels";
    }

    // The names go in out of alphabetical order, so that the sorted list expected later can't come
    // from the order of insertion.
    void addOwnStations()
    {
        Database* db = Database::instance();
        db->addUserStation("Zeta FM", "https://z.example/", "http://z.example/live", "Pop", 4);
        db->addUserStation("Alpha Radio", "https://a.example/", "http://a.example/live", "Jazz", 9);
        db->addUserStation("Mitte 1", "https://m.example/", "http://m.example/live", "Rock", 7);
    }

    // QVERIFY in a helper returns only from the helper: a failure is recorded, but the caller goes
    // on.
    void clearOwnStations()
    {
        QSqlQuery q;
        QVERIFY(q.exec("delete from rdb_user_stations"));
    }

    // The total and the number of rows are set separately. The ids start at 5000 and so differ
    // from the negative ones of own stations, and favorite is 0, so a 1 read from the model must
    // have been put there by the model.
    void setFavoritesReply(int total, int n)
    {
        QJsonArray stations;
        for (int i = 0; i < n; ++i)
            stations.append(QJsonObject{{"id", 5000 + i}, {"name", QString("Fav %1").arg(i)}, {"favorite", 0}});
        setReply("getFavoriten",
                 QJsonObject{{"status", 0}, {"total", total}, {"stationList", QJsonObject{{"station", stations}}}}, 1);
    }

private slots:
    // If this fails, Qt Test skips the tests.
    void initTestCase() { QVERIFY(startListTest()); }

    void init()
    {
        resetListTest();
        clearOwnStations();
    }

    void cleanupTestCase() { endListTest(); }

    // A choice is written as kind:id, several of them with blanks between. The search rows show
    // the kinds: 0 goes out as genre, 1 as land, 2 as sprache, 3 as sendertyp. The last column is
    // true just where the request carries one of these or a stichwort.
    void requests_data()
    {
        requestColumns();

        QTest::newRow("favourites, nothing chosen")
            << "Favorites"
            << ""
            << "" << QByteArray(R"({"actionName":"getFavoriten","page":1})") << false;
        // This choice adds nothing to the request, which equals the one with nothing chosen.
        QTest::newRow("favourites, Alle Sender")
            << "Favorites"
            << "4:-1"
            << "" << QByteArray(R"({"actionName":"getFavoriten","page":1})") << false;
        QTest::newRow("favourites, a genre")
            << "Favorites"
            << "0:7"
            << "" << QByteArray(R"({"actionName":"getFavoriten","page":1,"genre":7})") << true;
        // Own stations aren't asked for by a field of their own but by a fixed word in stichwort.
        // The next case shows that a typed keyword takes its place, as there is only one such
        // field.
        QTest::newRow("favourites, Eigene Sender")
            << "Favorites"
            << "5:-2"
            << "" << QByteArray(R"({"actionName":"getFavoriten","page":1,"stichwort":"userDefinedStationsOnly"})")
            << true;
        QTest::newRow("favourites, Eigene Sender and a keyword")
            << "Favorites"
            << "5:-2"
            << "Jazz" << QByteArray(R"({"actionName":"getFavoriten","page":1,"stichwort":"Jazz"})") << true;
        QTest::newRow("edition stations, a genre")
            << "SkinDefine"
            << "0:4"
            << ""
            << QByteArray(R"({"actionName":"getSkinDependentContent","content":"channels","streamFormats":"MP3,AAC",)"
                          R"("page":1,"genre":4})")
            << true;
        // One genre can be sent, and the later choice wins: 4 is dropped for 12.
        QTest::newRow("recent, the later of two genres")
            << "Recent"
            << "0:4 0:12"
            << "" << QByteArray(R"({"actionName":"getRecentSender","page":1,"genre":12})") << true;
        // The choices are given out of order, and the kinds 7 and 4 must not reach the request at
        // all.
        QTest::newRow("search, four kinds and two it does not send")
            << "Search"
            << "2:2 3:3 0:4 1:1 7:4700 4:610"
            << ""
            << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1,"genre":4,)"
                          R"("land":1,"sprache":2,"sendertyp":3})")
            << true;
        QTest::newRow("search, only kinds it does not send")
            << "Search"
            << "7:4700 4:610"
            << "" << QByteArray(R"({"actionName":"getSenderMobile","streamFormats":"ALL","page":1})") << false;
        // The blanks are neither trimmed nor taken for an empty keyword: both go out as typed.
        QTest::newRow("top, a keyword of blanks")
            << "Top"
            << ""
            << "  " << QByteArray(R"({"actionName":"getTopsenderMobile","page":1,"stichwort":"  "})") << true;
        QTest::newRow("near by, a genre")
            << "NearBy"
            << "0:17"
            << "" << QByteArray(R"({"actionName":"getNearestChannels","limit":"25","page":1,"genre":17})") << true;
    }

    void requests()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, request);
        fetchRequestRow();
        // Both sides are compared as parsed objects, so the order of the keys doesn't matter, but
        // an extra or absent key does.
        QCOMPARE(lastSent(action(model)), QJsonDocument::fromJson(request).object());
    }

    // The totals are those of the portal's prepared lists. A page holds up to 25 rows, so 27
    // stations need two pages, 25 and 2, and the others one.
    void paging_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pages");
        QTest::newRow("favourites") << "Favorites" << 3 << 1;
        QTest::newRow("edition stations") << "SkinDefine" << 27 << 2;
        QTest::newRow("recent") << "Recent" << 2 << 1;
        QTest::newRow("search") << "Search" << 27 << 2;
        QTest::newRow("top") << "Top" << 5 << 1;
        QTest::newRow("near by") << "NearBy" << 4 << 1;
    }

    void paging()
    {
        QFETCH(QString, model);
        QFETCH(int, total);
        QFETCH(int, pages);
        std::unique_ptr<kalvoroDataModel> m(make(model));
        // The limit of five rounds ends the loop if a model goes on offering more. The checks
        // below then fail instead of the test hanging.
        for (int guard = 0; guard < 5 && m->canFetchMore(QModelIndex()); ++guard) {
            m->fetchMore(QModelIndex());
            settle(m.get());
        }
        QCOMPARE(m->rowCount(), total);
        QCOMPARE(m->total, total);
        // page is the next one to ask for, so it stands at 3 after two pages.
        QCOMPARE(m->page, pages + 1);
        // The class name is needed, because the slot requests() of this class hides the inherited
        // function.
        const QJsonArray sent = PortalTestCase::requests(action(model));
        // The page numbers are gathered only for the failure message, to show which pages were
        // asked for.
        QStringList sentPages;
        for (const QJsonValue& r : sent)
            sentPages << QString::number(r.toObject().value("json").toObject().value("page").toInt());
        QVERIFY2(sent.size() == pages, qPrintable(sentPages.join(',')));
        // Attached once complete: the tester asks for more rows on its own.
        QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Pages must go out as 1, 2 and so on, with none skipped or asked for twice.
        for (int i = 0; i < sent.size(); ++i)
            QCOMPARE(sent.at(i).toObject().value("json").toObject().value("page").toInt(), i + 1);

        const QModelIndex first = m->index(0, 0);
        const QString name = first.data(kalvoroDataModel::NameRole).toString();
        QVERIFY(!name.isEmpty());
        // Only the top list puts the rank in front, and only in the display role; NameRole stays
        // the bare name.
        QCOMPARE(first.data().toString(), model == "Top" ? "1. " + name : name);
        QCOMPARE(m->index(1, 0).data().toString().startsWith("2. "), model == "Top");
        // The near by list gives no item type and no link, while the picture is there for each
        // model.
        QCOMPARE(first.data(kalvoroDataModel::ItemTypeRole).isValid(), model != "NearBy");
        QCOMPARE(first.data(kalvoroDataModel::LinkRole).isValid(), model != "NearBy");
        QVERIFY(first.data(kalvoroDataModel::ImageRole).isValid());
        // In these two lists each row counts as a favourite, whatever its place in the list.
        const bool favourites = model == "Favorites" || model == "SkinDefine";
        for (int r = 0; favourites && r < m->rowCount(); ++r)
            QCOMPARE(m->index(r, 0).data(kalvoroDataModel::FavoriteRole).toDouble(), 1.0);
    }

    // The models don't agree on a station that comes as a bare object: the top list drops it and
    // stays empty, the other three tested make one row of it.
    void oneObjectInsteadOfAnArray_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("rows");
        QTest::newRow("recent takes it") << "Recent" << 1;
        QTest::newRow("search takes it") << "Search" << 1;
        QTest::newRow("top does not") << "Top" << 0;
        QTest::newRow("near by takes it") << "NearBy" << 1;
    }

    void oneObjectInsteadOfAnArray()
    {
        QFETCH(QString, model);
        QFETCH(int, rows);
        fault(action(model), "single");
        std::unique_ptr<kalvoroDataModel> m(make(model));
        m->fetchMore(QModelIndex());
        settle(m.get());
        QCOMPARE(m->rowCount(), rows);
    }

    void favouritesWithOwnStations_data()
    {
        QTest::addColumn<int>("serverTotal");
        QTest::addColumn<int>("serverRows");
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("counts");
        // One count a page: the server's total and the own stations together, never the server's alone
        // (a 0 would put up the no-hits text over the own stations).
        QTest::newRow("ten server rows") << 10 << 10 << false << 13 << QList<int>{13};
        // With no portal rows the total is still 3, the own stations alone.
        QTest::newRow("no server rows") << 0 << 0 << false << 3 << QList<int>{3};
        // Here 0 may be reported for the failed page, but 3 has to follow for the own stations,
        // and then 13 for 10 + 3.
        QTest::newRow("failed first page, then the same page again") << 10 << 10 << true << 13 << QList<int>{0, 3, 13};
    }

    void favouritesWithOwnStations()
    {
        QFETCH(int, serverTotal);
        QFETCH(int, serverRows);
        QFETCH(bool, failFirst);
        QFETCH(int, rows);
        QFETCH(QList<int>, counts);
        addOwnStations();
        setFavoritesReply(serverTotal, serverRows);
        select("0:7"); // a genre: the own stations come all the same

        stationFavoritesDataModel m;
        QList<int> seen;
        // Collects each reported count in order, so an extra signal fails the test as much as a
        // wrong number.
        connect(&m, &kalvoroDataModel::totalCountChanged, &m, [&seen](int c) { seen << c; });
        QSignalSpy inserts(&m, &QAbstractItemModel::rowsInserted);

        if (failFirst) {
            // The fault is meant for one request, so the same page can succeed when it's asked for
            // again below.
            fault("getFavoriten", "http500", 1);
            m.fetchMore(QModelIndex());
            settle(&m);
            QCOMPARE(m.rowCount(), 3); // the own stations need no portal
            QCOMPARE(m.userStationCount, 3);
        }
        m.fetchMore(QModelIndex());
        m.fetchMore(QModelIndex()); // the same page again before the reply: not sent twice
        settle(&m);
        // After a failure there are two requests, the failed one and its repeat; the doubled
        // fetchMore adds none.
        QCOMPARE(PortalTestCase::requests("getFavoriten").size(), failFirst ? 2 : 1);
        QCOMPARE(m.rowCount(), rows);
        QCOMPARE(m.total, rows);
        QCOMPARE(seen, counts);
        // Own stations and the first page in one insert; after a failed page, the own stations first.
        QCOMPARE(inserts.size(), failFirst ? 2 : 1);
        // Arguments 1 and 2 of rowsInserted are the first and last row. With 13 rows in one insert
        // that is 0 to 12; after a failed page the first insert covers only the three own
        // stations, 0 to 2.
        QCOMPARE(inserts.first().at(1).toInt(), 0);
        QCOMPARE(inserts.first().at(2).toInt(), failFirst ? 2 : rows - 1);
        QCOMPARE(m.userStationCount, 3);
        QStringList names;
        for (int r = 0; r < 3; ++r) {
            names << m.index(r, 0).data().toString();
            // Own stations are told apart by a negative id, and their streams role holds the
            // address as plain text.
            QVERIFY(m.index(r, 0).data(kalvoroDataModel::IdRole).toString().toInt() < 0);
            QCOMPARE(m.index(r, 0).data(kalvoroDataModel::StreamsRole).toString().startsWith("http://"), true);
        }
        QCOMPARE(names, QStringList({"Alpha Radio", "Mitte 1", "Zeta FM"}));
        // The portal's rows came with favorite 0, so the 1 shows that the model marks them itself.
        for (int r = 0; r < m.rowCount(); ++r)
            QCOMPARE(m.index(r, 0).data(kalvoroDataModel::FavoriteRole).toDouble(), 1.0);
        QVERIFY(!m.canFetchMore(QModelIndex()));
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // A reset brings them again with the next first page, once.
        m.resetContent();
        // The reset takes the count back at once, before the next page is asked for.
        QCOMPARE(m.userStationCount, 0);
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), rows);
    }

    // The own stations are listed however the portal fails; a later good page adds its rows
    // behind them, without doubling them.
    void ownStationsWithoutPortal_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("not JSON") << "nonjson";
        QTest::newRow("HTTP 500") << "http500";
        QTest::newRow("closed mid-reply") << "close";
    }
    void ownStationsWithoutPortal()
    {
        // The local text named fault hides the function of that name, which is why the call below
        // names its class.
        QFETCH(QString, fault);
        addOwnStations();
        PortalTestCase::fault("getFavoriten", fault, 1);
        stationFavoritesDataModel m;
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.userStationCount, 3);
        for (int r = 0; r < 3; ++r)
            QVERIFY(m.index(r, 0).data(kalvoroDataModel::IdRole).toString().toInt() < 0);
        // Whether the model offers another page after the fault is left open. If it does, the
        // portal's three rows must come behind the three own ones, 3 + 3 = 6.
        if (m.canFetchMore(QModelIndex())) {
            m.fetchMore(QModelIndex());
            settle(&m);
            QCOMPARE(m.rowCount(), 6); // the portal's three favourites behind them
        }
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // After the reset the portal answers normally, so one fetch must bring both groups,
        // whichever way the part above went.
        m.resetContent();
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 6); // three own stations and the portal's three favourites
        QCOMPARE(m.userStationCount, 3);
    }

    // Own stations are in the database here, and yet this list must ignore them. The first page
    // gives 25 rows while the reported count is the portal's total of 27, not 30, and the first id
    // is positive.
    void editionStationsHaveNoOwnStations()
    {
        addOwnStations();
        stationSkinDefineDataModel m;
        QList<int> seen;
        connect(&m, &kalvoroDataModel::totalCountChanged, &m, [&seen](int c) { seen << c; });
        m.fetchMore(QModelIndex());
        settle(&m);
        QCOMPARE(m.rowCount(), 25);
        QCOMPARE(seen, QList<int>{27});
        QCOMPARE(m.userStationCount, 0);
        QVERIFY(m.index(0, 0).data(kalvoroDataModel::IdRole).toString().toInt() > 0);
    }
};

// As the class is defined in this .cpp, the moc output is included below it.
HALVANA_TEST_MAIN_CORE(tst_stationListModels)
#include "tst_stationListModels.moc"
