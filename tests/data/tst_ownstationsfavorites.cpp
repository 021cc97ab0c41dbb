// Own stations in the store and the favourite ids, in a process with no display.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {
using Role = kalvoroDataModel::dataRole;

class CountingHooks : public AppHooks
{
public:
    int favoritesChanged = 0;
    void contentFavoritesChanged() override { ++favoritesChanged; }
};

QList<qint64> storedRowIds()
{
    QList<qint64> ids;
    QSqlQuery q("select id from rdb_user_stations order by id");
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// A station list of the content area, not one of the store's models.
class ForeignStations : public stationsDataModel
{
public:
    QModelIndex add(const QJsonObject& row)
    {
        beginInsertRows(QModelIndex(), rows.size(), rows.size());
        rows.append(new QJsonObject(row));
        endInsertRows();
        return index(rows.size() - 1, 0);
    }
};
}

class tst_ownstationsfavorites : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;
    CountingHooks hooks;

    // The station's detail row as a reader gets it.
    QModelIndex stationDetail(const QString& id)
    {
        QSignalSpy answers(db, &Database::stationDetailResp);
        Database::getStationDetails(id);
        if (!answers.wait(3000) && answers.isEmpty())
            return QModelIndex();
        return answers.at(0).at(0).value<QModelIndex>();
    }
    // Fetches the favourite ids and waits for the reply.
    void fetchFavorites()
    {
        const int before = requests("getFavoriteIds").size();
        db->updateFavoriteIdsList();
        QTRY_VERIFY(!db->favoriteIdsPending());
        QCOMPARE(requests("getFavoriteIds").size(), before + 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        AppHooks::install(&hooks);
    }

    void init()
    {
        resetPortal();
        hooks.favoritesChanged = 0;
        db = TestDatabase::fresh();
    }

    void cleanup()
    {
        QTRY_COMPARE(db->waitingLookups(), 0);
        QTRY_COMPARE(held(), 0);
        QTest::qWait(50);
    }

    void cleanupTestCase()
    {
        AppHooks::install(nullptr);
        Database::destroyInstance();
    }

    // The first own station of a new file is row 1, station -1, a favourite; the station
    // object comes from the row and is cached under its id.
    void ownStationAsStation()
    {
        db->addUserStation("Meine Welle", "https://welle.example/", "http://welle.example/live.mp3", "Pop", 12);
        QCOMPARE(storedRowIds(), QList<qint64>{1});
        QSqlQuery genre("select genre_id from rdb_user_stations where id = 1");
        QVERIFY(genre.next());
        QCOMPARE(genre.value(0).toInt(), 12);

        QSqlQuery q("select id,name,homepage,genre_id,genre_txt,stream_url from rdb_user_stations where 1 ");
        QVERIFY(q.next());
        QJsonObject station;
        db->userStationQueryToJson(&q, &station);
        QCOMPARE(station, QJsonObject({{"id", -1},
                                       {"name", "Meine Welle"},
                                       {"url", "http://welle.example/live.mp3"},
                                       {"genre", "Pop"},
                                       {"homepage", "https://welle.example/"},
                                       {"favorite", 1}}));
        // Registered with the lookup: answered during the call, nothing read or sent.
        QSignalSpy answers(db, &Database::stationDetailResp);
        Database::getStationDetails("-1");
        QCOMPARE(answers.count(), 1);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(index.data(Role::IdRole).toString(), QStringLiteral("-1"));
        QCOMPARE(index.data(Role::FavoriteRole).toDouble(), 1.0);
        QCOMPARE(index.data(Role::StreamsRole).toString(), QStringLiteral("http://welle.example/live.mp3"));
        QVERIFY(db->isFavoriteChannel(-1));
        QCOMPARE(requests("getStationDetailRaw").size(), 0);
    }

    // Removing goes by the negated id role of any station row; ids are never reused.
    void removeOwnStation_data()
    {
        QTest::addColumn<QString>("idRole");
        QTest::addColumn<QList<qint64>>("left");
        QTest::newRow("-7") << "-7" << QList<qint64>{1, 2, 3, 4, 5, 6};
        QTest::newRow("-3") << "-3" << QList<qint64>{1, 2, 4, 5, 6, 7};
        QTest::newRow("portal station 4") << "4" << QList<qint64>{1, 2, 3, 4, 5, 6, 7};
    }
    void removeOwnStation()
    {
        QFETCH(QString, idRole);
        QFETCH(QList<qint64>, left);
        for (int i = 1; i <= 7; ++i)
            db->addUserStation(QString("Sender %1").arg(i), "", QString("http://s.example/%1").arg(i), "", 0);
        ForeignStations list;
        db->removeUserStation(list.add(QJsonObject{{"id", idRole.toDouble()}, {"name", "x"}}));
        QCOMPARE(storedRowIds(), left);
        db->removeUserStation(QModelIndex()); // deletes nothing
        QCOMPARE(storedRowIds(), left);
        db->addUserStation("Neu", "", "http://s.example/neu", "", 0);
        QCOMPARE(storedRowIds().last(), qint64(8));
    }

    // A removed own station answers from the cache until the caller drops it there.
    void removedOwnStationStaysCached()
    {
        db->addUserStation("Eins", "", "http://s.example/1", "", 0);
        db->addUserStation("Zwei", "", "http://s.example/2", "", 0);
        const QModelIndex two = stationDetail("-2");
        QVERIFY(two.isValid());
        QSignalSpy answers(db, &Database::stationDetailResp);
        db->removeUserStation(two);
        QCOMPARE(storedRowIds(), QList<qint64>{1});
        Database::getStationDetails("-2");
        QCOMPARE(answers.count(), 1);
        db->removeStationFromHash("-2");
        Database::getStationDetails("-2");
        QTRY_COMPARE(db->waitingLookups(), 0);
        QCOMPARE(answers.count(), 1);
        QCOMPARE(two.data(Role::NameRole).toString(), QStringLiteral("Zwei")); // the row stays
    }

    // The id list from the reply: a number, a text of ids, or nothing.
    void favoriteIdsReply_data()
    {
        QTest::addColumn<QJsonValue>("channelIds");
        QTest::addColumn<QList<int>>("favorites");
        QTest::addColumn<QList<int>>("others");
        const QList<int> old{4731, 4732, 4733};
        QTest::newRow("number") << QJsonValue(42) << QList<int>{42} << old;
        QTest::newRow("text") << QJsonValue("12,0,x,34") << QList<int>{12, 34} << (QList<int>{0} + old);
        QTest::newRow("one in text") << QJsonValue("7") << QList<int>{7} << old;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QList<int>{} << old;
        QTest::newRow("number 0") << QJsonValue(0) << QList<int>{} << (QList<int>{0} + old);
    }
    void favoriteIdsReply()
    {
        QFETCH(QJsonValue, channelIds);
        QFETCH(QList<int>, favorites);
        QFETCH(QList<int>, others);
        QVERIFY(db->isFavoriteChannel(-3)); // own stations, with an empty list
        fetchFavorites();                   // the fixture: 4731,4732,4733
        QVERIFY(db->isFavoriteChannel(4732));

        QJsonObject reply{{"status", 0}};
        if (!channelIds.isUndefined())
            reply.insert("channel_ids", channelIds);
        setReply("getFavoriteIds", reply);
        fetchFavorites();
        for (int id : favorites)
            QVERIFY2(db->isFavoriteChannel(id), qPrintable(QString::number(id)));
        for (int id : others)
            QVERIFY2(!db->isFavoriteChannel(id), qPrintable(QString::number(id)));
        QVERIFY(db->isFavoriteChannel(-3));
        const QJsonArray sent = requests("getFavoriteIds");
        QCOMPARE(sent.last()["json"]["actionName"], QJsonValue("getFavoriteIds"));
        QCOMPARE(sent.last()["problems"].toArray().size(), 0);
    }

    // One request at a time; a failed one keeps the list and lets the next call ask again.
    void oneFavoriteRequestAtATime()
    {
        fetchFavorites();
        fault("getFavoriteIds", "hold", 1);
        db->updateFavoriteIdsList();
        db->updateFavoriteIdsList();
        QTRY_COMPARE(held(), 1);
        db->updateFavoriteIdsList();
        QCOMPARE(requests("getFavoriteIds").size(), 2);
        releaseHeld();
        QTRY_VERIFY(!db->favoriteIdsPending());

        fault("getFavoriteIds", "http500", 1);
        setReply("getFavoriteIds", QJsonObject{{"status", 0}, {"channel_ids", "99"}});
        fetchFavorites();
        QVERIFY(db->isFavoriteChannel(4731)); // the failure kept the list
        QVERIFY(!db->isFavoriteChannel(99));
        fetchFavorites();
        QCOMPARE(requests("getFavoriteIds").size(), 4);
        QVERIFY(db->isFavoriteChannel(99));
        QVERIFY(!db->isFavoriteChannel(4731));
    }

    // A store closed while its portal requests are unanswered takes them along: nobody else would
    // delete them, and their late answers reach no slot.
    void storeClosedWithRequestsInFlight_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("favourite ids") << "getFavoriteIds";
        QTest::newRow("station lookup") << "getStationDetailRaw";
        QTest::newRow("broadcast search") << "sucheSendung";
    }
    void storeClosedWithRequestsInFlight()
    {
        QFETCH(QString, action);
        fault(action, "hold", 1);
        if (action == "getFavoriteIds")
            db->updateFavoriteIdsList();
        else if (action == "getStationDetailRaw")
            Database::getStationDetails(QStringLiteral("4701"));
        else
            db->findBroadcast(QStringLiteral("4701"), QStringLiteral("2026-12-12 20:00:00"),
                              QStringLiteral("2026-12-12 21:00:00"), QStringLiteral("planen"));
        QTRY_COMPARE(held(), 1);
        QList<QPointer<DownloadManager>> inFlight;
        for (DownloadManager* request : db->findChildren<DownloadManager*>())
            inFlight << request;
        QCOMPARE(inFlight.size(), 1);
        db = TestDatabase::fresh();
        QVERIFY(inFlight.first().isNull());
        releaseHeld();
    }

    // A confirmed change reaches the cached station row, the id list and the favourites page.
    void favouriteChangeReachesRowsAndList()
    {
        const QModelIndex station = stationDetail("4701");
        QVERIFY(station.isValid());
        QCOMPARE(station.data(Role::FavoriteRole).toDouble(), 1.0);

        db->onFavChanged(false, station);
        QCOMPARE(station.data(Role::FavoriteRole).toDouble(), 0.0);
        QVERIFY(!db->isFavoriteChannel(4701));
        QCOMPARE(hooks.favoritesChanged, 1);

        db->onFavChanged(true, station);
        db->onFavChanged(true, station);
        QCOMPARE(station.data(Role::FavoriteRole).toDouble(), 1.0);
        QVERIFY(db->isFavoriteChannel(4701));
        db->onFavChanged(false, station); // every occurrence goes
        QVERIFY(!db->isFavoriteChannel(4701));
        QCOMPARE(hooks.favoritesChanged, 4);

        // A row of a content-area list: its value stays, the list and the page follow.
        ForeignStations list;
        const QModelIndex foreign = list.add(QJsonObject{{"id", 4800}, {"name", "Fremd"}, {"favorite", 0}});
        db->onFavChanged(true, foreign);
        QCOMPARE(foreign.data(Role::FavoriteRole).toDouble(), 0.0);
        QVERIFY(db->isFavoriteChannel(4800));
        QCOMPARE(hooks.favoritesChanged, 5);

        // setModelData writes only into the store's own rows.
        db->setModelData(station, 1, Role::FavoriteRole);
        QCOMPARE(station.data(Role::FavoriteRole).toDouble(), 1.0);
        db->setModelData(foreign, 1, Role::FavoriteRole);
        QCOMPARE(foreign.data(Role::FavoriteRole).toDouble(), 0.0);
        QCOMPARE(hooks.favoritesChanged, 5);
    }
};

HALVANA_TEST_MAIN_CORE(tst_ownstationsfavorites)
#include "tst_ownstationsfavorites.moc"
