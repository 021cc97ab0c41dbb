// Detail lookups of the store against the portal simulator, in a process with no display:
// one request per id, answers by poll or during the call, failures that end, the rows that
// readers keep, and the records read from the file.
#include "data/Database.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {
using Role = kalvoroDataModel::dataRole;

// The JSON row behind an index of a detail model, as the store stored it.
QJsonObject rawRow(const QModelIndex& index)
{
    const auto* model = qobject_cast<const kalvoroDataModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->rows.size())
        return QJsonObject();
    return *model->rows.at(index.row());
}

using TestSql::exec;

enum Kind
{
    Station,
    Broadcast,
    Podcast,
    CloudRecording
};
}
Q_DECLARE_METATYPE(Kind)

class tst_detaillookups : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;

    static QString action(Kind k)
    {
        switch (k) {
        case Station:
            return "getStationDetailRaw";
        case Broadcast:
            return "getBroadcastDetail";
        case Podcast:
            return "getPodcastDetails";
        case CloudRecording:
            break;
        }
        return "getRecordingDetail";
    }
    using Answer = void (Database::*)(QModelIndex);
    static Answer signalOf(Kind k)
    {
        switch (k) {
        case Station:
            return &Database::stationDetailResp;
        case Broadcast:
            return &Database::broadcastDetailResp;
        case Podcast:
            return &Database::podcastDetailResp;
        case CloudRecording:
            break;
        }
        return &Database::cloudrecordingsDetailResp;
    }
    static void lookup(Kind k, const QString& id)
    {
        switch (k) {
        case Station:
            Database::getStationDetails(id);
            break;
        case Broadcast:
            Database::getBroadcastDetails(id);
            break;
        case Podcast:
            Database::getPodcastDetails(id);
            break;
        case CloudRecording:
            Database::getCloudrecordingsDetails(id);
            break;
        }
    }
    // Lets every poll and reply of the test finish, so nothing outlives the store.
    void settle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 10000);
        QTRY_COMPARE(held(), 0);
        QTest::qWait(50);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance())); // as in the recorder
        QVERIFY(startPortal());
    }

    void init()
    {
        resetPortal();
        Database::setDetailPollLimit(600);
        db = TestDatabase::fresh();
    }

    void cleanup() { settle(); }

    void cleanupTestCase() { Database::destroyInstance(); }

    // Two calls for one uncached station: one request with the id as text, two answers on the
    // polls after the reply; then the cached id answers inside the call.
    void quickLookupsShareOneRequest()
    {
        QSignalSpy answers(db, &Database::stationDetailResp);
        QElapsedTimer clock;
        clock.start();
        Database::getStationDetails("4701");
        Database::getStationDetails("4701");
        QCOMPARE(answers.count(), 0);
        QTRY_COMPARE(answers.count(), 2);
        QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
        const QModelIndex first = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(answers.at(1).at(0).value<QModelIndex>(), first);
        QCOMPARE(first.data(Role::IdRole).toString(), QStringLiteral("4701"));
        QCOMPARE(first.data(Role::NameRole).toString(), QStringLiteral("Wellenkamm Hamburg 1"));

        const QJsonArray sent = requests("getStationDetailRaw");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0)["json"]["channelId"], QJsonValue("4701"));

        Database::getStationDetails("4701");
        QCOMPARE(answers.count(), 3); // during the call
        QCOMPARE(answers.at(2).at(0).value<QModelIndex>(), first);
        QTest::qWait(250);
        QCOMPARE(answers.count(), 3);
        QCOMPARE(requests("getStationDetailRaw").size(), 1);
    }

    // Every server kind: one request per id, the answer is the row of the kind's reply member.
    void serverKinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("requestKey");
        QTest::addColumn<QString>("answeredId");
        QTest::addColumn<int>("itemType");
        QTest::newRow("station") << Station << "4701"
                                 << "channelId"
                                 << "4701" << 0;
        QTest::newRow("broadcast") << Broadcast << "880001###20240102090000"
                                   << "broadcastId"
                                   << "880001###20240102090000" << 3;
        QTest::newRow("podcast") << Podcast << "3301"
                                 << "id"
                                 << "3301" << 4;
        QTest::newRow("cloud recording") << CloudRecording << "51001"
                                         << "id"
                                         << "51001" << 2;
    }
    void serverKinds()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, id);
        QFETCH(QString, requestKey);
        QFETCH(QString, answeredId);
        QFETCH(int, itemType);
        QSignalSpy answers(db, signalOf(kind));
        lookup(kind, id);
        lookup(kind, id);
        QTRY_COMPARE(answers.count(), 2);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(index.data(Role::IdRole).toString(), answeredId);
        QCOMPARE(index.data(Role::ItemTypeRole).toInt(), itemType);
        const QJsonArray sent = requests(action(kind));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0)["json"][requestKey], QJsonValue(id));
        QCOMPARE(sent.at(0)["problems"].toArray().size(), 0);
    }

    // A failed request is never answered, and the waiting calls stop polling at once.
    void failedLookupEnds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("station") << Station;
        QTest::newRow("broadcast") << Broadcast;
        QTest::newRow("cloud recording") << CloudRecording;
    }
    void failedLookupEnds()
    {
        QFETCH(Kind, kind);
        fault(action(kind), "http500");
        QSignalSpy answers(db, signalOf(kind));
        lookup(kind, "4711");
        lookup(kind, "4711");
        QCOMPARE(db->waitingLookups(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 3000);
        QTest::qWait(300);
        QCOMPARE(answers.count(), 0);
        QCOMPARE(requests(action(kind)).size(), 1);

        // The id is free again: the next call asks anew.
        fault(action(kind), "none");
        lookup(kind, "4711");
        QTRY_COMPARE(requests(action(kind)).size(), 2);
    }

    // A portal that never answers: the polls end after their bound with no answer; the late
    // reply is still cached and answers the next call inside it.
    void unansweredLookupEndsAfterBound()
    {
        Database::setDetailPollLimit(5);
        fault("getStationDetailRaw", "hold");
        QSignalSpy answers(db, &Database::stationDetailResp);
        QElapsedTimer clock;
        clock.start();
        Database::getStationDetails("4701");
        QTRY_COMPARE(held(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 3000);
        QVERIFY(clock.elapsed() >= 450);
        QCOMPARE(answers.count(), 0);

        releaseHeld();
        QTRY_COMPARE(held(), 0);
        QTest::qWait(300);
        QCOMPARE(answers.count(), 0);
        Database::getStationDetails("4701");
        QCOMPARE(answers.count(), 1);
        QCOMPARE(requests("getStationDetailRaw").size(), 1);
    }

    // A reply about another id is cached under its own id; the asked id gets no answer and
    // its calls stop polling.
    void replyAboutAnotherId()
    {
        setReply("getStationDetailRaw", QJsonObject{{"id", 999}, {"name", "Andere"}, {"status", 0}});
        QSignalSpy answers(db, &Database::stationDetailResp);
        Database::getStationDetails("4702");
        QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 3000);
        QCOMPARE(answers.count(), 0);
        Database::getStationDetails("999");
        QCOMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<QModelIndex>().data(Role::NameRole).toString(), QStringLiteral("Andere"));
        QCOMPARE(requests("getStationDetailRaw").size(), 1);
    }

    // A failing podcast request is answered with a stub holding only the id.
    void podcastErrorStub_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("stubId");
        QTest::newRow("number") << "77" << 77.0;
        QTest::newRow("no number") << "abc" << 0.0;
    }
    void podcastErrorStub()
    {
        QFETCH(QString, id);
        QFETCH(double, stubId);
        fault("getPodcastDetails", "http500");
        QSignalSpy answers(db, &Database::podcastDetailResp);
        Database::getPodcastDetails(id);
        QTRY_COMPARE(answers.count(), 1);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(rawRow(index), QJsonObject({{"id", stubId}}));
        QCOMPARE(index.data(Role::StubRole).toBool(), true);
        QCOMPARE(db->getPodcastDetailsFromHash(id), index);
    }

    // Own stations (ids 0 and below, and ids that are no number) come from the file.
    void ownStationLookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("answered");
        QTest::newRow("-2") << "-2" << true;
        QTest::newRow("-5 (no row)") << "-5" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("abc") << "abc" << false;
    }
    void ownStationLookup()
    {
        QFETCH(QString, id);
        QFETCH(bool, answered);
        db->addUserStation("Erste", "https://a.example/", "http://a.example/s.mp3", "Pop", 5);
        db->addUserStation("Zweite", "https://b.example/", "http://b.example/s.mp3", "Jazz", 7);
        QSignalSpy answers(db, &Database::stationDetailResp);
        QElapsedTimer clock;
        clock.start();
        Database::getStationDetails(id);
        QCOMPARE(answers.count(), 0);
        QTRY_COMPARE(db->waitingLookups(), 0);
        QCOMPARE(answers.count(), answered ? 1 : 0);
        QCOMPARE(requests("getStationDetailRaw").size(), 0);
        if (!answered)
            return;
        QVERIFY(clock.elapsed() >= 90);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(rawRow(index), QJsonObject({{"id", -2},
                                             {"name", "Zweite"},
                                             {"url", "http://b.example/s.mp3"},
                                             {"genre", "Jazz"},
                                             {"homepage", "https://b.example/"},
                                             {"favorite", 1}}));
        QCOMPARE(index.data(Role::StreamsRole).toString(), QStringLiteral("http://b.example/s.mp3"));
        Database::getStationDetails(id);
        QCOMPARE(answers.count(), 2); // cached: during the call
    }

    // After a removal the id is asked again and its answer replaces the id's one row: every
    // index kept (plain or persistent) reads the new answer, and the store holds one row per id.
    void laterLookupsReplaceTheRow()
    {
        QSignalSpy answers(db, &Database::stationDetailResp);
        Database::getStationDetails("4701");
        QTRY_COMPARE(answers.count(), 1);
        const QModelIndex first = answers.at(0).at(0).value<QModelIndex>();
        QAbstractItemModelTester tester(const_cast<QAbstractItemModel*>(first.model()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QPersistentModelIndex kept(first);

        setReply("getStationDetailRaw", QJsonObject{{"id", 4701}, {"name", "Wellenkamm Hamburg neu"}, {"status", 0}});
        db->removeStationFromHash("4701");
        Database::getStationDetails("4701");
        Database::getStationDetails("4702");
        QTRY_COMPARE(answers.count(), 2);
        QTRY_COMPARE(db->waitingLookups(), 0);
        const QModelIndex second = answers.at(1).at(0).value<QModelIndex>();
        QCOMPARE(second, first);
        QCOMPARE(requests("getStationDetailRaw").size(), 3);
        QCOMPARE(first.data(Role::NameRole).toString(), QStringLiteral("Wellenkamm Hamburg neu"));
        QCOMPARE(kept.row(), first.row());
        QCOMPARE(kept.data(Role::NameRole).toString(), QStringLiteral("Wellenkamm Hamburg neu"));
        // 4702 was answered with 4701's row (the reply names 4701): still one row for 4701.
        QCOMPARE(first.model()->rowCount(), 1);
    }

    // A broadcast id joined with a single "#" finds its local recording under the "###" key;
    // the row keeps the server's id.
    void broadcastLocalRecordingId_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<bool>("planned");
        QTest::newRow("single #, planned") << "880001#20240102090000" << true;
        QTest::newRow("###, planned") << "880001###20240102090000" << true;
        QTest::newRow("single #, not planned") << "880001#20240102090000" << false;
    }
    void broadcastLocalRecordingId()
    {
        QFETCH(QString, serverId);
        QFETCH(bool, planned);
        QString localId = "-1";
        if (planned) {
            QVERIFY(exec("insert into localRecordings (status, broadcast_id, startTime, title) values (0, ?, ?, ?)",
                         {"880001", "20240102090000", "Jazz im Glashaus"}));
            QSqlQuery q("select max(id) from localRecordings");
            QVERIFY(q.next());
            localId = q.value(0).toString();
        }
        setReply("getBroadcastDetail", QJsonObject{{"status", 0},
                                                   {"broadcast", QJsonObject{{"id", serverId},
                                                                             {"name", "Jazz im Glashaus"},
                                                                             {"startTime", 20240102090000.0}}}});
        QSignalSpy answers(db, &Database::broadcastDetailResp);
        Database::getBroadcastDetails("880001###20240102090000");
        QTRY_COMPARE(answers.count(), 1);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        QCOMPARE(rawRow(index).value("id").toString(), serverId);
        QCOMPARE(index.data(Role::IdRole).toString(), QStringLiteral("880001###20240102090000"));
        QCOMPARE(rawRow(index).contains("localRecordingId"), planned);
        if (planned)
            QCOMPARE(rawRow(index).value("localRecordingId"), QJsonValue(localId));
    }

    // A subscribed podcast is read with its episodes, newest first, and kept in memory for 9 s;
    // emptying its entry (as the recorder does before each refresh) reads the file again.
    void subscribedPodcastFromFile()
    {
        const QByteArray logo("\x89PNG-bytes", 10);
        QVERIFY(exec("insert into podcasts (id, folgen_count, url, title, description, homepage, channel_id, "
                     "sprache_id, logo, creationtime, ratingsum, ratingcount, autor, genreText) values "
                     "(3301, 299, '', 'Wissen', 'Beschreibung', 'https://w.example/', 0, 0, ?, '', 10, 3, "
                     "'Redaktion', 'Kultur')",
                     {logo}));
        const char* insertEpisode = "insert into podcasts_folgen (podcast_id, titel, description, enclosure_url, "
                                    "enclosure_size, datei_pfad, listen_count, datum, mark_for_removal) values "
                                    "(3301, ?, '', ?, ?, ?, ?, ?, 0)";
        QVERIFY(exec(insertEpisode, {"Folge 1", "http://e/1.mp3", 1000, "/p/1.mp3", 2, "2024-01-17"}));
        QVERIFY(exec(insertEpisode, {"Folge 2", "http://e/2.mp3", 2000, "", 0, "2024-01-18"}));
        QVERIFY(exec(insertEpisode, {"Folge 0", "http://e/0.mp3", 0, "", 0, "2024-01-18 10:00"}));

        QSignalSpy answers(db, &Database::podcastDetailResp);
        const QModelIndex first = db->getLocalPodcastDetails("3301");
        QCOMPARE(answers.count(), 1); // during the call
        QCOMPARE(answers.at(0).at(0).value<QModelIndex>(), first);
        const QJsonObject row = rawRow(first);
        QCOMPARE(row.value("id"), QJsonValue(3301));
        QCOMPARE(row.value("name"), QJsonValue("Wissen"));
        QCOMPARE(row.value("url"), QJsonValue("https://w.example/"));
        QCOMPARE(row.value("episodeCount"), QJsonValue(3));
        QCOMPARE(row.value("image"), QJsonValue(QString::fromLatin1(logo.toBase64())));
        QCOMPARE(row.value("author"), QJsonValue("Redaktion"));
        QCOMPARE(row.value("rating_sum"), QJsonValue(10));
        const QJsonArray episodes = row["episodeList"]["episode"].toArray();
        QCOMPARE(episodes.size(), 3);
        QCOMPARE(episodes.at(0)["title"], QJsonValue("Folge 0")); // "2024-01-18 10:00" sorts first
        QCOMPARE(episodes.at(0)["date"], QJsonValue(""));         // not exactly a date
        QCOMPARE(episodes.at(1)["date"], QJsonValue("2024-01-18"));
        QCOMPARE(episodes.at(2).toObject(), QJsonObject({{"podcast_id", 3301},
                                                         {"title", "Folge 1"},
                                                         {"description", ""},
                                                         {"url", "http://e/1.mp3"},
                                                         {"enclosure_size", 1000},
                                                         {"datei_pfad", "/p/1.mp3"},
                                                         {"listen_count", 2},
                                                         {"date", "2024-01-17"}}));
        QCOMPARE(first.data(Role::ItemTypeRole).toInt(), 5);

        // From memory within 9 s, whatever the file says.
        QVERIFY(exec("update podcasts set title = 'Wissen neu' where id = 3301"));
        QTest::qWait(1000);
        QCOMPARE(db->getLocalPodcastDetails("3301"), first);
        QCOMPARE(answers.count(), 2);
        // Emptied for this id: read again at once.
        db->removeLocalPodcastFromHash("3301");
        const QModelIndex second = db->getLocalPodcastDetails("3301");
        QCOMPARE(second, first); // read again into the id's one row
        QCOMPARE(rawRow(second).value("name"), QJsonValue("Wissen neu"));
        QCOMPARE(first.model()->rowCount(), 1);
        // And again once its 9 s are up.
        QVERIFY(exec("update podcasts set title = 'Wissen neuer' where id = 3301"));
        QCOMPARE(db->getLocalPodcastDetails("3301"), second);
        QTest::qWait(9600); // a 9 s timer may fire 5 % late
        const QModelIndex third = db->getLocalPodcastDetails("3301");
        QCOMPARE(third, second);
        QCOMPARE(rawRow(third).value("name"), QJsonValue("Wissen neuer"));
        QCOMPARE(first.model()->rowCount(), 1);

        // A podcast that is not subscribed gets an empty row.
        const QModelIndex none = db->getLocalPodcastDetails("4242");
        QVERIFY(none.isValid());
        QVERIFY(rawRow(none).isEmpty());
    }

    // A local recording is answered during the call with its files in their order; an id
    // without a row gets no answer.
    void localRecordingFromFile()
    {
        QVERIFY(exec("insert into localRecordings (recording_id, status, channelId, channelName, startTime, endTime, "
                     "preTime, postTime, title, description, format, groupId, broadcast_id, bild, bild_quelle, "
                     "bild_fotograf, genreText, genreIds, currentPart, numberOfParts) values ('', 2, '4701', "
                     "'Wellenkamm Hamburg 1', '20240102090000', '20240102100000', 0, 5, 'Jazz', 'd', 'MP3', '', "
                     "'880001', 'b', 'q', 'f', 'Jazz', '[7]', 3, 3)"));
        QSqlQuery q("select max(id) from localRecordings");
        QVERIFY(q.next());
        const QString id = q.value(0).toString();
        const QList<QPair<int, QString>> files{{3, "/r/c.mp3"}, {1, "/r/a.mp3"}, {2, "/r/b.mp3"}};
        for (const auto& file : files)
            QVERIFY(exec("insert into localRecording_files (localRecordingId, filename, index_nr) values (?, ?, ?)",
                         {id.toInt(), file.second, file.first}));

        QSignalSpy answers(db, &Database::localrecordingsDetailResp);
        Database::getLocalrecordingsDetails(id);
        QCOMPARE(answers.count(), 1);
        const QModelIndex index = answers.at(0).at(0).value<QModelIndex>();
        const QJsonObject row = rawRow(index);
        QCOMPARE(row.value("files").toArray(),
                 QJsonArray({QJsonObject{{"file", "/r/a.mp3"}}, QJsonObject{{"file", "/r/b.mp3"}},
                             QJsonObject{{"file", "/r/c.mp3"}}}));
        QCOMPARE(row.value("id"), QJsonValue(id));
        QCOMPARE(row.value("anzItemsInGroup"), QJsonValue(1));
        QCOMPARE(row.value("startTime"), QJsonValue(20240102090000.0));
        QCOMPARE(row.value("channelId"), QJsonValue(4701));
        QCOMPARE(index.data(Role::IdRole).toString(), id);
        QCOMPARE(db->getLocalRecordingDetailsFromHash(id), index);
        QCOMPARE(answers.count(), 1); // a cache read sends nothing

        QSignalSpy changed(db, &Database::localRecordingChanged);
        db->removeLocalRecordingFromHash(id);
        QCOMPARE(changed.count(), 1);
        const QModelIndex again = db->getLocalRecordingDetailsFromHash(id);
        QCOMPARE(again, index); // read again into the id's one row
        QCOMPARE(index.model()->rowCount(), 1);
        QCOMPARE(answers.count(), 2);

        Database::getLocalrecordingsDetails(QStringLiteral("9999"));
        QCOMPARE(answers.count(), 2);
        QVERIFY(!db->getLocalRecordingDetailsFromHash("9999").isValid());
    }

    // What the download managers ask of the store: the recording's details as a signal, the
    // podcast rows at once.
    void lookupsForDownloads()
    {
        DownloadStore* store = db;
        QSignalSpy answers(store, &DownloadStore::cloudrecordingsDetailResp);
        QVERIFY(store->requestCloudRecordingDetails("51001"));
        QTRY_COMPARE(answers.count(), 1);
        QCOMPARE(answers.at(0).at(0).value<QModelIndex>().data(Role::IdRole).toString(), QStringLiteral("51001"));
        const QModelIndex index = store->subscribedPodcastDetails("3301");
        QVERIFY(index.isValid());
        QVERIFY(!store->portalPodcastDetails("3301").isValid()); // the portal podcast was never looked up
    }

    void externUrlRows()
    {
        const QModelIndex a = db->getIndexFromExternUrl("Mein Strom", "http://s.example/a.mp3");
        const QModelIndex b = db->getIndexFromExternUrl("Mein Strom", "http://s.example/a.mp3");
        QVERIFY(a.isValid());
        QCOMPARE(b, a); // one row per name and address, however often asked
        QVERIFY(db->getIndexFromExternUrl("Mein Strom", "http://s.example/b.mp3") != a);
        QCOMPARE(b.data(Role::LinkRole).toString(), QStringLiteral("http://s.example/a.mp3"));
        QCOMPARE(b.data(Qt::DisplayRole).toString(), QStringLiteral("Mein Strom"));
    }
};

HALVANA_TEST_MAIN_CORE(tst_detaillookups)
#include "tst_detaillookups.moc"
