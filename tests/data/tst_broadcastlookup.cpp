// The timer command's broadcast lookup against the portal simulator, in a process with no
// display: local and Funkwolke recording, with and without a broadcast found, the requests
// the portal receives and the feedback the window is asked to show.
#include "base/AppHooks.h"
#include "data/Database.h"
#include "data/TimerBroadcastMatch.h"
#include "data/settingsBase.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Gives -1 when the query fails, so that a missing table cannot pass for an empty one. The table
// name goes into the statement as it is, because a name cannot be bound as a value.
int count(const QString& table)
{
    QSqlQuery q;
    if (!q.exec("select count(*) from " + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Stands in for the window: it records what the store reports and answers whether a popup was
// shown. The tests read the lists after the lookup has ended.
class FeedbackHooks : public AppHooks
{
public:
    struct Feedback
    {
        QJsonObject request;
        QString busy, ok, error;
        QModelIndex index;
    };
    // The answer given to the store. With true the request is left to the popup; with false the
    // store sends a recordBroadcast request itself.
    bool shows = true;
    QList<Feedback> feedbacks;
    // Both refresh notices go into one list, so a test can check their order as well as their
    // number.
    QStringList refreshes;
    QStringList messages;

    // The index is kept as a plain QModelIndex, which Qt does not update when its model changes,
    // so it has to be read before anything alters that model.
    bool serverResponseFeedback(const QJsonObject& request, const QString& busyText, const QString& okText,
                                const QString& errorText, const QModelIndex& index) override
    {
        feedbacks.append({request, busyText, okText, errorText, index});
        return shows;
    }
    void contentLocalRecordingChanged() override { refreshes << "localRecordings"; }
    void contentFilterChanged() override { refreshes << "currentPage"; }
    void showMessage(const QString&, const QString& text, int, int) override { messages << text; }
};
}

// A test sets the portal's answer and the recording target, runs lookup(), and then looks at three
// places: the localRecordings table, the requests the portal received and the calls recorded in
// hooks. Each test starts from a fresh database and a reset portal, so row and request counts
// start at zero.
class tst_broadcastlookup : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;
    // Installed by address, so it has to outlive the installation. Assigning a new FeedbackHooks
    // to it empties the records and keeps the installed pointer valid.
    FeedbackHooks hooks;

    // Runs one timer lookup and waits until its reply has been handled.
    void lookup(const QString& channel, const QString& start, const QString& stop, const QString& title)
    {
        // The title reaches the store only inside this command, as findBroadcast() has no
        // parameter for it. The command carries the stop as the link gives it, even where the call
        // below passes a later day.
        const QString command = "dazivid:\\|timer|" + title + "|" + channel + "|" + start + "|" + stop;
        QDateTime s = QDateTime::fromString(start, "yyyyMMddhhmmss");
        QDateTime e = QDateTime::fromString(stop, "yyyyMMddhhmmss");
        // A stop before the start means the next day: 20240102230000 to 20240102010000 is passed
        // on with the stop 20240103010000. Equal times are left as they are.
        const QString sentStop = e < s ? e.addDays(1).toString("yyyyMMddhhmmss") : stop;
        db->findBroadcast(channel, start, sentStop, command);
        // The count stays above zero while the station's details are still being asked for, so
        // this waits for that second request as well as for the lookup's own reply.
        QTRY_COMPARE_WITH_TIMEOUT(db->pendingBroadcastLookups(), 0, 5000);
        // Exactly one request may have arrived since the portal was last reset, so a test that
        // calls this twice has to call resetPortal() in between.
        QCOMPARE(requests("sucheSendung").size(), 1);
    }
    // Sets both settings together, so a test records either wholly locally or wholly to the
    // Funkwolke and never runs with just one of them on.
    static void setCloud(bool on)
    {
        settingsBase::setUseCloud(on);
        settingsBase::setRecordToCloud(on);
    }

private slots:
    void initTestCase()
    {
        // The cast gives null only when the running application is not a GUI one, which proves
        // that the lookup works without a display.
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        QVERIFY(startPortal());
    }
    void init()
    {
        // The recorder is installed last, after the database is new and the settings are back to
        // local, so nothing that happens during the preparation is recorded in it.
        resetPortal();
        db = TestDatabase::fresh();
        setCloud(false);
        hooks = FeedbackHooks();
        AppHooks::install(&hooks);
    }
    void cleanup()
    {
        // The recorder is taken out first, so replies that still arrive are not recorded. The wait
        // then keeps open lookups from running on into the next test. It uses db, which therefore
        // has to point to the living store even after a test has reopened it.
        AppHooks::install(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 10000);
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // The lookup sends the station and the slot unchanged, as JSON strings.
    void lookupRequest()
    {
        lookup("123", "20240102200000", "20240102210000", "Krimi");
        const QJsonObject sent = json(requests("sucheSendung").at(0));
        QCOMPARE(sent.value("actionName").toString(), QString("sucheSendung"));
        // The type is checked separately because the portal has to get the station as text, "123",
        // and not as the number 123.
        QVERIFY(sent.value("channel_id").isString());
        QCOMPARE(sent.value("channel_id").toString(), QString("123"));
        QCOMPARE(sent.value("time_start").toString(), QString("20240102200000"));
        QCOMPARE(sent.value("time_stop").toString(), QString("20240102210000"));
        // The portal notes what it finds wrong with a request beside the request itself; this list
        // has to be empty.
        QCOMPARE(requests("sucheSendung").at(0).toObject().value("problems").toArray().size(), 0);
    }

    // A broadcast found and recorded locally: planned once under its key, cached, success shown.
    void foundRecordedLocally()
    {
        // No reply is set, so the simulator's own broadcast answers. Its title "Das Hörspiel (2)"
        // differs from the link's "Hörspiel", which shows that the stored title comes from the
        // broadcast.
        lookup("4702", "20240102120000", "20240102130000", "Hörspiel");
        QSqlQuery q;
        QVERIFY(q.exec("select broadcast_id,startTime,endTime,title,channelId,status from localRecordings"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("880002"));
        QCOMPARE(q.value(1).toString(), QString("20240102120000"));
        QCOMPARE(q.value(2).toString(), QString("20240102130000"));
        QCOMPARE(q.value(3).toString(), QString("Das Hörspiel (2)"));
        QCOMPARE(q.value(4).toString(), QString("4702"));
        QCOMPARE(q.value(5).toInt(), 0);
        QVERIFY(!q.next());

        QCOMPARE(hooks.feedbacks.size(), 1);
        // A local recording has nothing to send, so the request is empty and the feedback consists
        // of the texts alone.
        QVERIFY(hooks.feedbacks.at(0).request.isEmpty());
        QCOMPARE(hooks.feedbacks.at(0).busy, QString("programmiere die Aufnahme..."));
        QCOMPARE(hooks.feedbacks.at(0).ok, QString("Aufnahme erfolgreich eingeplant"));
        QCOMPARE(hooks.feedbacks.at(0).error, QString("Fehler beim einplanen der Aufnahme"));
        // Only the current page is told here. A bare slot without a broadcast also reports the
        // local recordings, as noBroadcast() checks.
        QCOMPARE(hooks.refreshes, QStringList{"currentPage"});
        QCOMPARE(requests("recordBroadcast").size(), 0);
        QCOMPARE(requests("getBroadcastDetail").size(), 0); // answered from the cache

        // The found broadcast is cached: its detail is answered during the call.
        QSignalSpy detail(db, &Database::broadcastDetailResp);
        // The key joins the id and the start with "###". The signal is counted right after the
        // call, with no event loop running in between, so an answer that had to come from the
        // portal would not be there yet.
        Database::getBroadcastDetails("880002###20240102120000");
        QCOMPARE(detail.count(), 1);
        QCOMPARE(detail.at(0).at(0).value<QModelIndex>().data(kalvoroDataModel::NameRole).toString(),
                 QString("Das Hörspiel (2)"));

        // Once more: still one row, and success again.
        resetPortal();
        // The portal was reset for the one-request check in lookup(), but hooks was not, so its
        // feedback count goes on from 1 to 2.
        lookup("4702", "20240102120000", "20240102130000", "Hörspiel");
        QCOMPARE(count("localRecordings"), 1);
        QCOMPARE(hooks.feedbacks.size(), 2);
    }

    // A broadcast found and recorded to the Funkwolke: the popup gets recordBroadcast with the
    // "#" key and the detail row; with no popup the request goes out all the same.
    void foundRecordedInCloud_data()
    {
        QTest::addColumn<bool>("popupShown");
        QTest::newRow("window shows the popup") << true;
        QTest::newRow("no window") << false;
    }
    void foundRecordedInCloud()
    {
        QFETCH(bool, popupShown);
        setCloud(true);
        hooks.shows = popupShown;
        // The id comes with "###" here; the request has to carry it with a single "#", while the
        // model's IdRole keeps the long form. The start is written as a double because it does not
        // fit into 32 bits; a double holds whole numbers of this size exactly.
        setReply("sucheSendung", QJsonObject{{"status", 0},
                                             {"broadcast", QJsonObject{{"id", "4711###20240102200000"},
                                                                       {"name", "Jazz"},
                                                                       {"channelId", 4701},
                                                                       {"startTime", 20240102200000.0},
                                                                       {"duration", 3600}}}});
        lookup("4701", "20240102200000", "20240102210000", "Jazz");
        QCOMPARE(count("localRecordings"), 0);
        QCOMPARE(hooks.feedbacks.size(), 1);
        const QJsonObject expected{{"actionName", "recordBroadcast"}, {"broadcastId", "4711#20240102200000"}};
        QCOMPARE(hooks.feedbacks.at(0).request, expected);
        QCOMPARE(hooks.feedbacks.at(0).index.data(kalvoroDataModel::IdRole).toString(),
                 QString("4711###20240102200000"));
        // With the popup shown the request is its business, so the store must not send one too, or
        // the broadcast would be ordered twice. Without it the store sends the request, which
        // arrives later and has to be waited for.
        if (popupShown) {
            QCOMPARE(requests("recordBroadcast").size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(requests("recordBroadcast").size(), 1, 5000);
            QCOMPARE(json(requests("recordBroadcast").at(0)).value("broadcastId").toString(),
                     QString("4711#20240102200000"));
        }
    }

    // No broadcast in the slot: the bare slot, locally or in the Funkwolke; an end before the
    // start lies on the next day.
    void noBroadcast_data()
    {
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("end");
        QTest::newRow("local") << false << "20240102200000"
                               << "20240102210000"
                               << "20240102210000";
        // The stop carries the start's date, as the link has it, and so lies 22 hours before the
        // start. The expected end is one day later, 20240103010000.
        QTest::newRow("local, 23:00 to 01:00") << false << "20240102230000"
                                               << "20240102010000"
                                               << "20240103010000";
        QTest::newRow("cloud") << true << "20240102200000"
                               << "20240102210000"
                               << "20240102210000";
        QTest::newRow("cloud, 23:00 to 01:00") << true << "20240102230000"
                                               << "20240102010000"
                                               << "20240103010000";
    }
    void noBroadcast()
    {
        QFETCH(bool, cloud);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(QString, end);
        setCloud(cloud);
        hooks.shows = false; // no window: a Funkwolke request goes out from the store itself
        // A status of 0 without a broadcast object is a successful answer that found nothing,
        // unlike the failures in failedLookupIsSilent().
        setReply("sucheSendung", QJsonObject{{"status", 0}});
        // The apostrophe would end a text literal in SQL, so this title only arrives whole if the
        // store binds or escapes it.
        lookup("123", start, stop, "Krimi's Nacht");
        // The shifted end has to reach the portal too, otherwise it would search a slot that ends
        // before it starts.
        QCOMPARE(json(requests("sucheSendung").at(0)).value("time_stop").toString(), end);
        QCOMPARE(hooks.feedbacks.size(), 1);
        if (cloud) {
            // Without a broadcast there is no id to name, so the request describes the slot by
            // station, times and title.
            const QJsonObject expected{{"actionName", "recordBroadcast"},
                                       {"channelId", "123"},
                                       {"startTime", start},
                                       {"endTime", end},
                                       {"title", "Krimi's Nacht"}};
            QCOMPARE(hooks.feedbacks.at(0).request, expected);
            // There is no broadcast row the popup could point to, so the index is invalid.
            QVERIFY(!hooks.feedbacks.at(0).index.isValid());
            QCOMPARE(count("localRecordings"), 0);
            QTRY_COMPARE_WITH_TIMEOUT(requests("recordBroadcast").size(), 1, 5000);
            const QJsonObject sent = json(requests("recordBroadcast").at(0));
            // Compared key by key, so further fields in the sent request do no harm. The one that
            // must be absent, broadcastId, is checked on its own below.
            for (const QString& key : expected.keys())
                QCOMPARE(sent.value(key), expected.value(key));
            QVERIFY(!sent.contains("broadcastId"));
            return;
        }
        QVERIFY(hooks.feedbacks.at(0).request.isEmpty());
        // The order counts: the local recordings are reported before the current page.
        QCOMPARE(hooks.refreshes, (QStringList{"localRecordings", "currentPage"}));
        QSqlQuery q;
        QVERIFY(q.exec("select * from localRecordings"));
        QVERIFY(q.next());
        const QSqlRecord r = q.record();
        QCOMPARE(r.value("status").toInt(), 0);
        QCOMPARE(r.value("preTime").toInt(), 0);
        QCOMPARE(r.value("postTime").toInt(), 0);
        QCOMPARE(r.value("channelId").toString(), QString("123"));
        // A null and an empty QString compare equal, so this accepts both, as do the checks of
        // broadcast_id and bild. For groupId only a real NULL in the database passes.
        QCOMPARE(r.value("channelName").toString(), QString());
        QCOMPARE(r.value("startTime").toString(), start);
        QCOMPARE(r.value("endTime").toString(), end);
        QCOMPARE(r.value("title").toString(), QString("Krimi's Nacht"));
        QCOMPARE(r.value("broadcast_id").toString(), QString());
        QCOMPARE(r.value("bild").toString(), QString());
        QVERIFY(r.value("groupId").isNull());
        QVERIFY(!q.next());
        QCOMPARE(count("localRecordingLogos"), 0);
    }

    // A slot planned locally carries its station's name, with a broadcast (from the broadcast) or
    // without one (from the station's details: known ones at once, others asked of the portal). The
    // slot is stored at once, before the portal's details answer, and whatever they answer: a
    // window closed before the answer leaves it planned, only the name may then stay empty; a
    // name the row got meanwhile stays.
    void stationNameOfThePlannedSlot_data()
    {
        QTest::addColumn<QString>("station");     // "own": an own station of the store
        QTest::addColumn<bool>("broadcast");      // the lookup finds a broadcast on the station
        QTest::addColumn<QJsonObject>("details"); // the portal's station details; empty: the fixture's
        QTest::addColumn<QString>("detailFault"); // the portal fails the station details this way
        QTest::addColumn<bool>("cachedBefore");   // the station's details were asked for before
        QTest::addColumn<QString>("name");        // channelName of the stored row
        QTest::addColumn<int>("detailRequests");  // for the timer (not counting one asked before)
        QTest::addColumn<QString>("meanwhile");   // before the held details answer: "window closes", "named"

        const QJsonObject nordwind{{"id", 4702}, {"name", "Kanal Nordwind"}, {"status", 0}};
        QTest::newRow("with a broadcast")
            << "4702" << true << QJsonObject() << "" << false << "Kanal Nordwind" << 0 << "";
        QTest::newRow("without, the portal names it")
            << "4702" << false << nordwind << "" << false << "Kanal Nordwind" << 1 << "";
        // The station id may come as a number or as text; both have to match the asked 4702.
        QTest::newRow("without, id as text in the answer")
            << "4702" << false << QJsonObject{{"id", "4702"}, {"name", "Kanal Nordwind"}} << "" << false
            << "Kanal Nordwind" << 1 << "";
        QTest::newRow("without, details known already")
            << "4702" << false << nordwind << "" << true << "Kanal Nordwind" << 0 << "";
        QTest::newRow("without, an own station")
            << "own" << false << QJsonObject() << "" << false << "Mein Sender" << 0 << "";
        // The answer names station 4701 although 4702 was asked for, so its name must not be
        // taken: the slot stays planned with an empty name.
        QTest::newRow("without, the answer is of another station")
            << "4702" << false << QJsonObject{{"id", 4701}, {"name", "Fremder Sender"}} << "" << false << "" << 1 << "";
        QTest::newRow("without, details fail (HTTP 500)")
            << "4702" << false << nordwind << "http500" << false << "" << 1 << "";
        QTest::newRow("without, details not JSON")
            << "4702" << false << nordwind << "nonjson" << false << "" << 1 << "";
        // "hold" keeps the answer back until releaseHeld(), which gives the test time to act
        // between the storing of the slot and the arrival of the name.
        QTest::newRow("without, the window closes before the details answer")
            << "4702" << false << nordwind << "hold" << false << "" << 1 << "window closes";
        QTest::newRow("without, named meanwhile")
            << "4702" << false << nordwind << "hold" << false << "Von Hand" << 1 << "named";
    }
    void stationNameOfThePlannedSlot()
    {
        QFETCH(QString, station);
        QFETCH(bool, broadcast);
        QFETCH(QJsonObject, details);
        QFETCH(QString, detailFault);
        QFETCH(bool, cachedBefore);
        QFETCH(QString, name);
        QFETCH(int, detailRequests);
        QFETCH(QString, meanwhile);

        // "own" is replaced by the id of a station added here. The store's own stations go by
        // their negated row id, so row 7 would be asked for as "-7"; the highest id is the row
        // just added.
        if (station == "own") {
            QVERIFY(db->addUserStation("Mein Sender", "https://mein.example.org/", "https://mein.example.org/s.mp3",
                                       "Pop", 4));
            QSqlQuery q;
            QVERIFY(q.exec("select max(id) from rdb_user_stations") && q.next());
            station = QString::number(-q.value(0).toLongLong());
        }
        // The broadcast brings the station's name in senderName, so the row needs no request for
        // the details. Its id has a single "#", the other form the portal's ids take in these
        // tests.
        if (broadcast)
            setReply("sucheSendung", QJsonObject{{"status", 0},
                                                 {"broadcast", QJsonObject{{"id", "880003#20240102200000"},
                                                                           {"name", "Abendklang"},
                                                                           {"channelId", 4702},
                                                                           {"senderName", "Kanal Nordwind"},
                                                                           {"startTime", 20240102200000.0},
                                                                           {"duration", 3600}}}});
        else
            setReply("sucheSendung", QJsonObject{{"status", 0}});
        // An empty object leaves the simulator's own answer in place.
        if (!details.isEmpty())
            setReply("getStationDetailRaw", details);
        // Asks for the details once and waits for them, so the timer finds them known. This has to
        // happen before the requests are counted below, or it would be taken for one of the
        // timer's.
        if (cachedBefore) {
            QSignalSpy answered(db, &Database::stationDetailResp);
            Database::getStationDetails(station);
            QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 5000);
        }
        const int askedBefore = requests("getStationDetailRaw").size();
        // Set only after the earlier request has been answered, so that the fault can meet none
        // but the timer's own.
        if (!detailFault.isEmpty())
            PortalTestCase::fault("getStationDetailRaw", detailFault);

        // lookup() waits until no lookup is pending, which cannot happen while the details are
        // held; it would run into its timeout. These rows therefore call findBroadcast() directly
        // and wait for the details' request instead.
        if (meanwhile.isEmpty()) {
            lookup(station, "20240102200000", "20240102210000", "Mein Termin");
        } else {
            // The details are held: the slot is stored before they answer.
            db->findBroadcast(station, "20240102200000", "20240102210000",
                              "dazivid:\\|timer|Mein Termin|" + station + "|20240102200000|20240102210000");
            QTRY_COMPARE_WITH_TIMEOUT(requests("getStationDetailRaw").size() - askedBefore, 1, 5000);
            // The request for the details has arrived and its answer is still held, so a row found
            // now was stored without waiting for the name.
            QCOMPARE(count("localRecordings"), 1);
            QCOMPARE(db->pendingBroadcastLookups(), 1);
            if (meanwhile == "window closes") {
                // db has to take the new store, since the old one is gone and cleanup() still uses
                // the pointer. The answer is released only afterwards, when the store that asked
                // for it no longer exists.
                db = TestDatabase::reopen(); // the details' request ends with the store
                releaseHeld();
            } else {
                QSqlQuery named;
                // Names the row by hand while the answer is open. The answer brings "Kanal
                // Nordwind", but the row has to keep "Von Hand".
                QVERIFY(named.exec("update localRecordings set channelName = 'Von Hand'"));
                releaseHeld();
                QTRY_COMPARE_WITH_TIMEOUT(db->pendingBroadcastLookups(), 0, 5000);
            }
        }

        QSqlQuery q;
        QVERIFY(q.exec("select channelId, channelName, title, status from localRecordings"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), station);
        QCOMPARE(q.value(1).toString(), name);
        QCOMPARE(q.value(2).toString(), broadcast ? QString("Abendklang") : QString("Mein Termin"));
        QCOMPARE(q.value(3).toInt(), 0);
        QVERIFY(!q.next());
        QCOMPARE(requests("getStationDetailRaw").size() - askedBefore, detailRequests);
        QCOMPARE(hooks.feedbacks.size(), 1);
        QCOMPARE(hooks.messages.size(), 0);
        // The lists are told once more when the portal's answer filled the name in.
        const bool filledLater = detailRequests == 1 && !name.isEmpty() && meanwhile.isEmpty();
        // A broadcast gives 0, as only the current page is reported then. A bare slot gives 1 when
        // it is stored and 2 when the portal names it later. With the details known already,
        // failed, or the row named by hand meanwhile, it stays at 1.
        QCOMPARE(hooks.refreshes.count("localRecordings"), broadcast ? 0 : filledLater ? 2 : 1);

        // The recordings' pane reads the name from the stored row.
        QVERIFY(q.exec("select id from localRecordings") && q.next());
        db->clearLocalRecordingHash();
        QSignalSpy pane(db, &Database::localrecordingsDetailResp);
        Database::getLocalrecordingsDetails(q.value(0).toString());
        // More than one answer may come; the last one counts.
        QTRY_VERIFY_WITH_TIMEOUT(!pane.isEmpty(), 5000);
        QCOMPARE(pane.last().at(0).value<QModelIndex>().data(kalvoroDataModel::StationNameRole).toString(), name);
    }

    // The portal's broadcast counts only when it is on the asked station and overlaps the asked
    // time (20:00 to 21:00 on station 4702 here; a slot over midnight ends the next day).
    void broadcastFitsTheLink_data()
    {
        QTest::addColumn<QJsonObject>("broadcast");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<bool>("fits");
        // Builds the portal's broadcast for a row. An undefined argument leaves its key out
        // altogether, which differs from a null value. The id is the same in each row, so the
        // cache check at the end of the test can use one fixed key.
        auto b = [](const QJsonValue& channel, const QJsonValue& start, const QJsonValue& duration) {
            QJsonObject o{{"id", "880001#20240102200000"}, {"name", "Jazz"}};
            if (!channel.isUndefined())
                o.insert("channelId", channel);
            if (!start.isUndefined())
                o.insert("startTime", start);
            if (!duration.isUndefined())
                o.insert("duration", duration);
            return o;
        };
        const QString s = "20240102200000", e = "20240102210000";
        const QJsonValue none = QJsonValue::Undefined;
        QTest::newRow("same station, same hour") << b(4702, 20240102200000.0, 3600) << s << e << true;
        QTest::newRow("station id as text") << b("4702", "20240102200000", 3600) << s << e << true;
        QTest::newRow("starts before, ends inside") << b(4702, 20240102193000.0, 3600) << s << e << true;
        // Runs from 20:59 to 21:59, so one shared minute is enough.
        QTest::newRow("starts inside, ends after") << b(4702, 20240102205900.0, 3600) << s << e << true;
        // 14400 seconds from 18:00 end at 22:00, so neither end of the broadcast lies within the
        // slot, yet it overlaps.
        QTest::newRow("holds the whole slot") << b(4702, 20240102180000.0, 14400) << s << e << true;
        QTest::newRow("inside the slot") << b(4702, 20240102201500.0, 600) << s << e << true;
        // Without a duration the start alone decides: 20:30 lies inside the slot.
        QTest::newRow("no duration, starts inside") << b(4702, 20240102203000.0, none) << s << e << true;
        // Starts at 00:30 on the 3rd and ends at 01:00, which fits only if the slot's end is taken
        // on the next day.
        QTest::newRow("over midnight") << b(4702, 20240103003000.0, 1800) << "20240102230000"
                                       << "20240103010000" << true;
        QTest::newRow("another station") << b(4701, 20240102200000.0, 3600) << s << e << false;
        QTest::newRow("no station") << b(none, 20240102200000.0, 3600) << s << e << false;
        // 19:00 plus 3600 seconds ends at exactly 20:00. Touching at an edge is no overlap, here
        // or at the slot's end in the next row.
        QTest::newRow("ends when the slot starts") << b(4702, 20240102190000.0, 3600) << s << e << false;
        QTest::newRow("starts when the slot ends") << b(4702, 20240102210000.0, 3600) << s << e << false;
        QTest::newRow("no duration, at the end") << b(4702, 20240102210000.0, none) << s << e << false;
        QTest::newRow("same hour, another year") << b(4702, 20260102200000.0, 3600) << s << e << false;
        QTest::newRow("no start") << b(4702, none, 3600) << s << e << false;
        QTest::newRow("start not a date") << b(4702, "heute", 3600) << s << e << false;
    }
    void broadcastFitsTheLink()
    {
        QFETCH(QJsonObject, broadcast);
        QFETCH(QString, start);
        QFETCH(QString, stop);
        QFETCH(bool, fits);
        const QDateTime from = QDateTime::fromString(start, "yyyyMMddhhmmss");
        const QDateTime to = QDateTime::fromString(stop, "yyyyMMddhhmmss");
        // Checks the rule on its own first, so a failure here lies in the matching and one below
        // in what the lookup makes of it.
        QCOMPARE(TimerBroadcastMatch::fits(broadcast, "4702", from, to), fits);

        // Through the lookup: a broadcast that does not fit is handled as none found, locally
        // and in the Funkwolke.
        for (const bool cloud : {false, true}) {
            // Each pass needs a reset portal for the one-request check in lookup() and an empty
            // table, as the local pass expects exactly one row.
            resetPortal();
            QSqlQuery clear;
            QVERIFY(clear.exec("delete from localRecordings"));
            hooks = FeedbackHooks();
            hooks.shows = false;
            setCloud(cloud);
            setReply("sucheSendung", QJsonObject{{"status", 0}, {"broadcast", broadcast}});
            lookup("4702", start, stop, "Mein Termin");
            QCOMPARE(hooks.feedbacks.size(), 1);
            const QJsonObject request = hooks.feedbacks.at(0).request;
            if (cloud) {
                // The request holds either the id or the title: a fitting broadcast is named by
                // its id alone, and a bare slot carries the link's title without an id.
                QCOMPARE(request.value("broadcastId").toString(), fits ? QString("880001#20240102200000") : QString());
                QCOMPARE(request.value("title").toString(), fits ? QString() : QString("Mein Termin"));
                QTRY_COMPARE_WITH_TIMEOUT(requests("recordBroadcast").size(), 1, 5000);
                continue;
            }
            QSqlQuery q;
            QVERIFY(q.exec("select title, broadcast_id, channelId, startTime from localRecordings"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), fits ? QString("Jazz") : QString("Mein Termin"));
            QCOMPARE(q.value(1).toString(), fits ? QString("880001") : QString());
            QCOMPARE(q.value(2).toString(), QString("4702"));
            // Compared only for the bare slot, which takes the link's start. A fitting broadcast
            // may begin at another time, such as 19:30 for the slot at 20:00.
            if (!fits)
                QCOMPARE(q.value(3).toString(), start);
            QVERIFY(!q.next());
        }
        QSignalSpy detail(db, &Database::broadcastDetailResp);
        // The count is taken right after the call, so only a cached broadcast could have answered
        // by then. Both passes have run before this, so neither may have stored the unfitting one.
        if (!fits) {
            // Not cached: the unfitting broadcast is not taken for this key.
            Database::getBroadcastDetails("880001###20240102200000");
            QCOMPARE(detail.count(), 0);
        }
    }

    // A failed lookup plans nothing and shows nothing.
    void failedLookupIsSilent_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("http 500") << "http500";
        QTest::newRow("closed mid-reply") << "close";
    }
    void failedLookupIsSilent()
    {
        QFETCH(QString, fault);
        // Both faults hit the lookup itself. lookup() still has to see one request and the pending
        // count back at 0, so a failure must end the lookup just as an answer does.
        PortalTestCase::fault("sucheSendung", fault);
        lookup("123", "20240102200000", "20240102210000", "Krimi");
        // A failure differs from an answer without a broadcast: there the bare slot is planned,
        // here nothing is stored, since it is unknown whether a broadcast exists.
        QCOMPARE(count("localRecordings"), 0);
        QCOMPARE(hooks.feedbacks.size(), 0);
        QCOMPARE(hooks.refreshes.size(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_broadcastlookup)
#include "tst_broadcastlookup.moc"
