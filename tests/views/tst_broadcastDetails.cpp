/*
 * Opens the detail pane of a broadcast and checks its texts, its buttons and what a click on them
 * does. openPane() writes a record into the Database store and opens the pane for a list row
 * holding just the key and an item type, so the contents shown must come from the store. The tests
 * then read the pane, the calls noted by the shell, the requests received by the test portal and
 * the SQL tables. Local recordings have to be planned before the pane opens. The clock stays
 * frozen, because the listen button depends on the time left to the start.
 */
#include "DetailPaneFixture.h"

#include "base/Clock.h"
#include "data/Database.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/BroadcastStationChain.h"
#include "views/broadcastDetails.h"
#include "views/starRating.h"

#include <QPointer>

using R = kalvoroDataModel;
using PaneTest::buttons;
using PaneTest::click;
using PaneTest::isOpen;

namespace {
// The frozen time lies 32 hours before kStart, so a broadcast at kStart is still ahead and gets no
// "Anhoeren" button.
const QDateTime kNow = TestSql::at("20300601120000");
const QString kStart = QStringLiteral("20300602200000");
// The broadcast id, "###" and the start time. The parts are used separately:
// localRecordings.broadcast_id holds just 880001, and the homepage address takes the id and the
// first eight digits of the time.
const QString kKey = QStringLiteral("880001###20300602200000");
}

class tst_broadcastDetails : public QObject
{
    Q_OBJECT

    PaneFixture f;
    TestServer& portal = f.portal;
    PopupTestHost& host = f.host;
    PaneShell& shell = f.shell;
    // The model behind the index handed to the pane. openPane() replaces its row each time, after
    // cleanup() has closed the pane of the test before.
    RoleRows rows;

    // The broadcast's record in the store, then a pane for it (the lookup answers at once).
    broadcastDetails* openPane(const QString& key, QJsonObject broadcast)
    {
        // The object is a by-value copy, so the fields common to the tests are added here without
        // touching the caller's data. A test passes only what it varies, such as the start or the
        // recording.
        broadcast.insert("id", key);
        broadcast.insert("name", "Hörspiel <b>am Abend</b>");
        broadcast.insert("senderName", "Sender Eisvogel");
        broadcast.insert("channelId", 4711);
        broadcast.insert("duration", 3600);
        broadcast.insert("rating_count", 2);
        broadcast.insert("rating_sum", 7);
        Database::instance()->addBroadcastDetail(broadcast);
        rows.replace({ViewTest::row({{R::IdRole, key}, {R::ItemTypeRole, 3}})});
        // The name qualified with PopupFactory:: calls that class's own method without virtual
        // dispatch, even where the shell's factory overrides it.
        auto* pane =
            qobject_cast<broadcastDetails*>(shell.factory.PopupFactory::broadcastDetails(&host, rows.index(0, 0)));
        // QVERIFY returns without a value and so cannot be used in a function returning a pointer.
        // A pane that does not open is reported as nullptr, which the callers check with QVERIFY.
        if (!PaneTest::waitOpen(pane))
            return nullptr;
        return pane;
    }

    // Local recording 201 planned for the broadcast, in a state; rule 9 when periodic.
    void planLocally(int status, bool periodic)
    {
        // The link to a rule is stored twice: rule 9 appears as groupId "-9" here and as the pair
        // (201, 9) in the link table below. A recording without a rule has groupId "0".
        QVERIFY(
            TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title, broadcast_id, groupId) "
                          "values (201, ?, ?, '20300602210000', 'Geplant', '880001', ?)",
                          {status, kStart, periodic ? "-9" : "0"}));
        if (periodic) {
            QVERIFY(TestSql::exec("insert into regularLocalRecordings (id, active) values (9, 1)"));
            QVERIFY(TestSql::exec("insert into localRecording_regularLocalRecordings values (201, 9)"));
        }
        // The rows above were written by plain SQL, past the Database object, so the hash it keeps
        // of local recordings has to be cleared before a pane looks one up.
        Database::instance()->clearLocalRecordingHash();
    }

private slots:
    void initTestCase()
    {
        // With the time standing still, the 899 and 900 second limits in listenOffered() are
        // exact, however long the run takes.
        Clock::freezeAt(kNow);
        QVERIFY(f.setUp());
    }

    void cleanupTestCase()
    {
        f.tearDown();
        Clock::setNow(QDateTime());
    }

    void init()
    {
        f.reset();
        // Local recording is the starting point of each test. recordingActions() switches both
        // settings on for the row that records on the server.
        settingsBase::setUseCloud(false);
        settingsBase::setRecordToCloud(false);
        // A table name cannot be a bound SQL parameter, so it is put into the statement text. The
        // hash is cleared after the deletes, or it could still hold recordings of the previous
        // test.
        for (const char* table : {"localRecordings", "localRecording_regularLocalRecordings", "regularLocalRecordings"})
            TestSql::exec(QStringLiteral("delete from %1").arg(table));
        Database::instance()->clearLocalRecordingHash();
    }

    void cleanup() { QVERIFY(PaneFixture::closeAll()); }

    // The common fields, the rating, and no duration line.
    void showsBroadcast()
    {
        QPointer<broadcastDetails> pane = openPane(kKey, {{"startTime", kStart}, {"description", "Krimi"}});
        QVERIFY(pane);
        // The name contains markup on purpose: the label must hold it character for character,
        // neither stripped nor escaped.
        QCOMPARE(pane->title()->text(), QStringLiteral("Hörspiel <b>am Abend</b>"));
        // The end is worked out from the duration: 20:00 plus 3600 seconds gives 21:00. endsWith()
        // leaves open what stands in front of the date.
        QVERIFY(
            pane->belowTitle()->text().endsWith(QStringLiteral("02.06.2030 | 20:00 - 21:00 Uhr | Sender Eisvogel")));
        QCOMPARE(pane->description()->text(), QStringLiteral("Krimi"));
        QVERIFY(!pane->durationLine()->isVisible());
        QVERIFY(pane->rating()->isVisible());
        // Votes and sum arrive as two separate numbers, 2 and 7, not as an average of 3.5.
        QCOMPARE(pane->rating()->votes(), 2);
        QCOMPARE(pane->rating()->sum(), 7);
        QVERIFY(!pane->spinner());
    }

    // Group A (not planned) or B (planned on the server or locally, running, periodic).
    void recordingButtons_data()
    {
        QTest::addColumn<QJsonObject>("recording");
        QTest::addColumn<QString>("localId");
        // Status 0 already means planned, so a missing row needs a negative number.
        QTest::addColumn<int>("localStatus"); // -1: no local row
        QTest::addColumn<bool>("periodic");
        QTest::addColumn<QStringList>("buttons");
        // Each entry is the button's text followed by its contextMenu code, in the order shown.
        // The comparison therefore also catches a changed code or a changed order.
        const QStringList groupA{"Aufnehmen 6", "Homepage 7"};
        QTest::newRow("not planned") << QJsonObject{} << "" << -1 << false << groupA;
        // init() has emptied localRecordings, so id 999 finds no row. A broadcast that refers to a
        // vanished recording must be offered for recording again.
        QTest::newRow("local recording gone") << QJsonObject{} << "999" << -1 << false << groupA;
        QTest::newRow("server, running") << QJsonObject{{"id", 51300}, {"status", 1}} << "" << -1 << false
                                         << QStringList{"Abbrechen 9", "Regelmaessig 12"};
        QTest::newRow("server, planned") << QJsonObject{{"id", 51300}, {"status", 0}} << "" << -1 << false
                                         << QStringList{"Nicht Aufnehmen 10", "Regelmaessig 12"};
        QTest::newRow("local, planned") << QJsonObject{} << "201" << 0 << false
                                        << QStringList{"Nicht Aufnehmen 10", "Regelmaessig 12"};
        QTest::newRow("local, running") << QJsonObject{} << "201" << 1 << false
                                        << QStringList{"Abbrechen 9", "Regelmaessig 12"};
        // Only the link to rule 9 differs from the planned row above. It turns the toggle from
        // code 12 (make periodic) into 13 (stop periodic).
        QTest::newRow("local, periodic") << QJsonObject{} << "201" << 0 << true
                                         << QStringList{"Nicht Aufnehmen 10", "nicht Regelmaessig 13"};
    }

    void recordingButtons()
    {
        QFETCH(QJsonObject, recording);
        QFETCH(QString, localId);
        QFETCH(int, localStatus);
        QFETCH(bool, periodic);
        QFETCH(QStringList, buttons);
        // The local row has to exist before openPane(), because the buttons are compared as soon
        // as the pane is open.
        if (localStatus >= 0)
            planLocally(localStatus, periodic);
        QJsonObject broadcast{{"startTime", kStart}};
        if (!recording.isEmpty())
            broadcast.insert("recording", recording);
        if (!localId.isEmpty())
            broadcast.insert("localRecordingId", localId);
        QPointer<broadcastDetails> pane = openPane(kKey, broadcast);
        QVERIFY(pane);
        // The fetched variable "buttons" hides the function of the same name, so the call needs
        // the PaneTest:: prefix. The same holds in other tests that fetch such a column.
        QCOMPARE(PaneTest::buttons(pane), buttons);
    }

    // "Anhoeren" from 899 seconds before the start on; an unknown start counts as now.
    void listenOffered_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("offered");
        // With now at 12:00:00, this start is 12:14:59 and the button is offered. One second
        // later, at 12:15:00, it is not.
        QTest::newRow("899 s ahead") << kNow.addSecs(899).toString("yyyyMMddhhmmss") << true;
        QTest::newRow("900 s ahead") << kNow.addSecs(900).toString("yyyyMMddhhmmss") << false;
        QTest::newRow("started an hour ago") << kNow.addSecs(-3600).toString("yyyyMMddhhmmss") << true;
        QTest::newRow("no valid start") << "" << true;
    }

    void listenOffered()
    {
        QFETCH(QString, start);
        QFETCH(bool, offered);
        // Without a start, the key still contains kStart, 32 hours ahead, but the record has no
        // startTime. The button is expected all the same, so the time must be taken from the
        // record and not from the key.
        QPointer<broadcastDetails> pane = openPane("880002###" + (start.isEmpty() ? kStart : start),
                                                   start.isEmpty() ? QJsonObject{} : QJsonObject{{"startTime", start}});
        QVERIFY(pane);
        // "Anhoeren" is the last button when it is offered, so looking at the last entry is enough
        // for both outcomes.
        QCOMPARE(PaneTest::buttons(pane).last() == "Anhoeren 0", offered);
    }

    // "Anhoeren" plays the broadcast's own station once, and nothing after the pane closed.
    void listenPlaysOwnStation()
    {
        // The portal holds back its answer to the station lookup, so the answers emitted below are
        // the only ones and their order is under the test's control.
        TestPortal::fault(portal, "getStationDetailRaw", "hold");
        // openPane() gives the broadcast channelId 4711, so row 1 is its own station and row 0 a
        // foreign one.
        RoleRows stations({ViewTest::row({{R::IdRole, "4712"}}), ViewTest::row({{R::IdRole, "4711"}})});
        QPointer<broadcastDetails> pane = openPane(kKey, {{"startTime", kNow.toString("yyyyMMddhhmmss")}});
        QVERIFY(pane);
        Database* db = Database::instance();
        // Calls noted while the pane was opening are dropped, so that the list holds just what the
        // clicks cause.
        shell.calls.clear();

        click(pane, contextMenu::LISTEN);
        emit db->stationDetailResp(stations.index(0, 0)); // another station's answer
        QCOMPARE(shell.calls, QStringList{});
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, QStringList{"play id 4711"});
        // The first matching answer ended the wait. A repeated one, perhaps asked for by somebody
        // else, must not start playback again.
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, QStringList{"play id 4711"});
        QVERIFY(isOpen(pane));

        click(pane, contextMenu::LISTEN);
        QVERIFY(pane->chain()->isWaiting());
        // The chain is still read after this call, so closing may not delete the pane at once, but
        // it has to stop the wait at once. The late answer then leaves the call list as it was.
        pane->closeByKey();
        QVERIFY(!pane->chain()->isWaiting());
        emit db->stationDetailResp(stations.index(1, 0));
        QCOMPARE(shell.calls, QStringList{"play id 4711"});
    }

    // The portal's page of the broadcast, only for a key with "###" and a date.
    void homepage_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened");
        QTest::newRow("key with date") << kKey << "/kick_me_to?site=broadcast&id=880001&date=20300602";
        // This record has a startTime as well, yet no page may open, because the date is taken
        // from the key alone.
        QTest::newRow("key without ###") << "880003"
                                         << "";
    }

    void homepage()
    {
        QFETCH(QString, key);
        QFETCH(QString, opened);
        QPointer<broadcastDetails> pane = openPane(key, {{"startTime", kStart}});
        QVERIFY(pane);
        click(pane, contextMenu::BROADCAST_HOMEPAGE);
        QCOMPARE(f.openedPage(), opened);
        QCOMPARE(f.opened.size(), opened.isEmpty() ? 0 : 1);
    }

    // Every offered recording button acts (as the row menu does for the broadcast) and closes the pane.
    void recordingActions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QJsonObject>("recording");
        QTest::addColumn<int>("localStatus"); // -1: none planned locally
        QTest::addColumn<bool>("periodic");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("action"); // sent to the portal
        QTest::addColumn<QJsonObject>("request");
        QTest::addColumn<QString>("sql"); // a value of the store afterwards
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text"); // the request popup's last text

        const QJsonObject none;
        // The id is a number in the record but is expected as the string "51300" in the requests
        // below.
        const QJsonObject onServer{{"id", 51300}, {"status", 0}};
        QTest::newRow("record locally") << 6 << none << -1 << false << false << "" << none
                                        << "select count(*) from localRecordings where startTime = '20300602200000'"
                                        << "1"
                                        << "Aufnahme erfolgreich eingeplant";
        // The portal's key has a single "#" where the pane's key has "###". No row may appear in
        // localRecordings, since the server does the recording.
        QTest::newRow("record on the server")
            << 6 << none << -1 << false << true << "recordBroadcast"
            << QJsonObject{{"broadcastId", "880001#20300602200000"}} << "select count(*) from localRecordings"
            << "0"
            << "Aufnahme erfolgreich eingeplant";
        QTest::newRow("not recording, planned locally")
            << 10 << none << 0 << false << false << "" << none << "select count(*) from localRecordings"
            << "0"
            << "Aufnahme erfolgreich entfernt";
        // A running recording is not deleted. Its row stays and its end moves from 21:00 on the
        // next day to the frozen now.
        QTest::newRow("cancel, running locally")
            << 9 << none << 1 << false << false << "" << none << "select endTime from localRecordings where id = 201"
            << "20300601120000"
            << "Aufnahme erfolgreich entfernt";
        QTest::newRow("periodic, planned locally")
            << 12 << none << 0 << false << false << "" << none << "select count(*) from regularLocalRecordings"
            << "1"
            << "";
        // Stopping keeps the rule and only sets active to 0, so the row is still there to be read.
        QTest::newRow("stop periodic, planned locally") << 13 << none << 0 << true << false << "" << none
                                                        << "select active from regularLocalRecordings where id = 9"
                                                        << "0"
                                                        << "";
        QTest::newRow("not recording on the server")
            << 10 << onServer << -1 << false << false << "removeRecording" << QJsonObject{{"id", "51300"}} << ""
            << ""
            << "Aufnahme erfolgreich entfernt";
        QTest::newRow("periodic on the server") << 12 << onServer << -1 << false << false << "changeRecording"
                                                << QJsonObject{{"id", "51300"}, {"periodic", "SERIES"}} << ""
                                                << ""
                                                << "Aufnahme erfolgreich eingeplant";
    }

    void recordingActions()
    {
        QFETCH(int, code);
        QFETCH(QJsonObject, recording);
        QFETCH(int, localStatus);
        QFETCH(bool, periodic);
        QFETCH(bool, cloud);
        QFETCH(QString, action);
        QFETCH(QJsonObject, request);
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QString, text);
        settingsBase::setUseCloud(cloud);
        settingsBase::setRecordToCloud(cloud);
        if (localStatus >= 0)
            planLocally(localStatus, periodic);
        QJsonObject broadcast{{"startTime", kStart}};
        if (!recording.isEmpty())
            broadcast.insert("recording", recording);
        if (localStatus >= 0)
            broadcast.insert("localRecordingId", "201");
        QPointer<broadcastDetails> pane = openPane(kKey, broadcast);
        QVERIFY(pane);

        shell.calls.clear();
        click(pane, code);
        // The QPointer turns null when the pane is really deleted, which happens through the event
        // loop, so the check has to be retried.
        QTRY_VERIFY(pane.isNull());
        // A change of the store (not a request) shows in the list by its reload.
        QCOMPARE(shell.calls.contains("reload"), localStatus >= 0);
        // The request popup outlives the pane and may show other texts first, so the test waits
        // for the last one.
        if (!text.isEmpty()) {
            QVERIFY(PaneTest::feedback());
            QTRY_COMPARE(PaneTest::feedback()->textLabel()->text(), text);
        }
        // Comparing the whole list proves that the request was sent exactly once. The loop below
        // proves that the other two actions were not sent.
        if (!action.isEmpty())
            QCOMPARE(PaneTest::sent(portal, action), QList<QJsonObject>{request});
        for (const char* other : {"recordBroadcast", "removeRecording", "changeRecording"})
            if (action != other)
                QCOMPARE(PaneTest::sent(portal, other), QList<QJsonObject>{});
        if (!sql.isEmpty())
            QTRY_COMPARE(TestSql::scalar(sql).toString(), value);
    }
};

HALVANA_TEST_MAIN_GUI(tst_broadcastDetails)
#include "tst_broadcastDetails.moc"
