// Rules that follow a broadcast, against the portal simulator with the clock set: which rules
// ask, the request forms, at most two requests in flight, the dates planned and linked, rules
// the portal knows no further date for, and the one-shot recorder object that deletes itself.
#include "base/Clock.h"
#include "data/Database.h"
#include "service/BroadcastRulePlanner.h"
#include "service/PlayerDaemon.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QJsonArray>
#include <QPointer>
#include <QSqlQuery>

namespace {
using TestSql::at;
using TestSql::exec;
using TestSql::scalar;

// A rule row; returns its id.
qint64 addRule(int type, const QString& broadcastId, const QString& start, int active = 1)
{
    // The values are bound in column order, startTime, broadcast_id, regular_type, active, which
    // is not the order of this function's parameters. endTime stays empty and format, title and
    // channel are fixed, so tests differ only in the four bound values.
    exec("insert into regularLocalRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,"
         "postTime,title,description,format,groupId,broadcast_id,regular_days,regular_details,regular_type,active) "
         "values ('',0,'4701','Wellenkamm Hamburg 1',?,'',0,0,'Jazz','','MP3','',?,'','',?,?)",
         {start, broadcastId, type, active});
    // Takes the highest id as the new row's, which holds only while ids ascend and nothing else
    // inserts a rule between the two statements.
    return scalar("select max(id) from regularLocalRecordings").toLongLong();
}

// A recording linked to a rule.
void addLinked(qint64 rule, const QString& start, const QString& end, const QString& broadcastId)
{
    // groupId is the negated rule id as text, so rule 7 gives "-7". datesPlanned() expects the
    // same form from the rows the daemon writes.
    exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,title,"
         "broadcast_id,groupId) values ('',0,'4701','Wellenkamm Hamburg 1',?,?,'Jazz',?,?)",
         {start, end, broadcastId, QString::number(-rule)});
    const qint64 id = scalar("select max(id) from localRecordings").toLongLong();
    // This row is what ties the recording to the rule for planned(), which joins through the link
    // table and ignores groupId.
    exec("insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) values (?,?)",
         {id, rule});
}

// One broadcast as the simulated portal sends it. The id carries the start after "###", for
// example "4711###20240122200000", and startTime repeats it as a number; its 14 digits overflow a
// 32-bit int, hence toLongLong(). The duration of 3600 matches the one-hour rows that
// datesPlanned() expects.
QJsonObject broadcast(const QString& id, const QString& start)
{
    return QJsonObject{
        {"id", id + "###" + start},   {"name", "Jazz im Glashaus"}, {"startTime", start.toLongLong()},
        {"duration", 3600},           {"channelId", 4701},          {"senderName", "Wellenkamm Hamburg 1"},
        {"description", "Mit Gästen"}};
}

// A successful answer, status 0, with one broadcast per start in the order given. An empty list of
// starts would give an empty array, not a missing key.
QJsonObject dates(const QString& id, const QStringList& starts)
{
    QJsonArray list;
    for (const QString& s : starts)
        list.append(broadcast(id, s));
    return QJsonObject{{"status", 0}, {"broadcast", list}};
}

// One planned recording as read back from the database. links counts the recording's links to any
// rule, so 1 means that it was linked exactly once.
struct Planned
{
    QString start;
    QString end;
    QString group;
    int links;
};

// The rule's linked recordings, oldest first.
QList<Planned> planned(qint64 rule)
{
    QList<Planned> out;
    QSqlQuery q;
    // The join on l picks the recordings of this rule, while the subselect on l2 counts links
    // without regard to the rule. Sorting startTime as text gives time order because
    // yyyyMMddhhmmss has a fixed width with the largest unit first.
    q.prepare("select startTime,endTime,groupId,(select count(*) from localRecording_regularLocalRecordings l2 where "
              "l2.localRecordingId = localRecordings.id) from localRecordings join "
              "localRecording_regularLocalRecordings l on l.localRecordingId = localRecordings.id where "
              "l.regularLocalRecordingId = ? order by startTime");
    q.addBindValue(rule);
    q.exec();
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()});
    return out;
}
}

// Each test writes rules straight into the database, sets the simulator's answer or fault, lets
// the planner or daemon run, and then reads requests and rows back. Answers and faults have to be
// in place before the daemon is started on its work.
class tst_broadcastrules : public PortalTestCase
{
    Q_OBJECT

    QJsonArray requests() { return PortalTestCase::requests("getBroadcastNextDates"); }
    // The body of the request with this index, counted from 0. An index past the end gives an
    // empty object, so a comparison on its fields fails without a crash.
    QJsonObject request(int i) { return requests().at(i).toObject().value("json").toObject(); }
    void reply(const QJsonObject& body) { setReply("getBroadcastNextDates", body); }
    void fault(const QString& kind, int times = 0) { PortalTestCase::fault("getBroadcastNextDates", kind, times); }
    // The one-shot request of a new rule, waited for until the object has gone.
    bool oneShot(qint64 rule, const QString& key, int type)
    {
        // The object deletes itself, so it must live on the heap, and QPointer turns null once it
        // is gone. The lambda therefore never touches a dead daemon, and a wait of more than 15
        // seconds returns false.
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr, true);
        daemon->manuelUpdateBroadcastPeriodicalRecording(QString::number(rule), key, type);
        return QTest::qWaitFor([&daemon] { return daemon.isNull(); }, 15000);
    }

private slots:
    // A failure here makes QtTest skip the test functions, so none of them runs without a portal.
    void initTestCase() { QVERIFY(startPortal()); }
    void init()
    {
        // Runs before each data row, not just each test function, so rows cannot see the requests
        // or rules of earlier ones. Noon on 15 January 2024 is the point that the "past", "ahead"
        // and "running" rows below are measured from.
        resetPortal();
        TestDatabase::fresh();
        Clock::freezeAt(at("20240115120000"));
    }
    // QtTest calls this after a failed test too. A reset at the end of a test body would be missed
    // then, because QCOMPARE and QVERIFY return early on failure.
    void cleanup() { Clock::setNow(QDateTime()); }

    // Which rules ask, and from which start.
    void workItems_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("active");
        QTest::addColumn<QStringList>("future"); // start times of linked recordings (one hour each)
        QTest::addColumn<QString>("from");       // "" when the rule is skipped

        // The rule's start, 8 January, lies a week before the frozen clock and is still used
        // unchanged.
        QTest::newRow("next dates, none planned: the rule's start") << 2 << 1 << QStringList{} << "20240108200000";
        QTest::newRow("series, none planned") << 3 << 1 << QStringList{} << "20240108200000";
        QTest::newRow("one ahead: from its start") << 2 << 1 << QStringList{"20240122200000"} << "20240122200000";
        // The past recording neither supplies the start nor counts towards the two that make a
        // rule be skipped.
        QTest::newRow("one past, one ahead")
            << 2 << 1 << QStringList{"20240108200000", "20240122200000"} << "20240122200000";
        QTest::newRow("only past ones: the rule's start")
            << 3 << 1 << QStringList{"20240108200000"} << "20240108200000";
        // Started at 11:30 and ends at 12:30, so at 12:00 it is still ahead by its end though not
        // by its start.
        QTest::newRow("running now counts") << 2 << 1 << QStringList{"20240115113000"} << "20240115113000";
        // Two recordings ahead are enough, and the rule is left out until fewer remain.
        QTest::newRow("two ahead: skipped") << 2 << 1 << QStringList{"20240122200000", "20240129200000"} << "";
        QTest::newRow("inactive") << 2 << 0 << QStringList{} << "";
        // Type 0 yields no item even when active; the rows that do yield one have type 2 or 3.
        QTest::newRow("weekly rule") << 0 << 1 << QStringList{} << "";
    }

    void workItems()
    {
        QFETCH(int, type);
        QFETCH(int, active);
        QFETCH(QStringList, future);
        QFETCH(QString, from);
        const qint64 rule = addRule(type, "4711", "20240108200000", active);
        // The end is derived here, one hour on: 20240115113000 becomes 20240115123000.
        for (const QString& s : future)
            addLinked(rule, s, at(s).addSecs(3600).toString("yyyyMMddhhmmss"), "4711");
        const QStringList items = BroadcastRulePlanner::workItems(Clock::now());
        if (from.isEmpty()) {
            QCOMPARE(items, QStringList());
        } else {
            // An item is rule id, type and request key joined by commas. Rule 1 of type 2 with one
            // recording ahead gives "1,2,4711###20240122200000".
            QCOMPARE(items, QStringList{QString("%1,%2,4711###%3").arg(rule).arg(type).arg(from)});
        }
    }

    // Four next dates (or a series) planned: rows one hour long, linked, grouped under the rule.
    void datesPlanned_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("anzItems");
        QTest::addColumn<QStringList>("starts");
        // The count is compared as a string: type 2 asks for "4", type 3 for "SERIES".
        QTest::newRow("four next dates") << 2 << "4"
                                         << QStringList{"20240122200000", "20240129200000", "20240205200000",
                                                        "20240212200000"};
        // Six dates, so a limit of four applied to a series would show up as missing rows.
        QTest::newRow("a series") << 3 << "SERIES" << QStringList{"20240116200000", "20240117200000", "20240118200000",
                                                                  "20240119200000", "20240120200000", "20240121200000"};
    }

    void datesPlanned()
    {
        QFETCH(int, type);
        QFETCH(QString, anzItems);
        QFETCH(QStringList, starts);
        const qint64 rule = addRule(type, "4711", "20240115200000");
        reply(dates("4711", starts));
        // This daemon can live on the stack, unlike the one in oneShot(), because the update over
        // all rules does not delete it.
        PlayerDaemon daemon(nullptr, true);
        daemon.broadcastRequestsPending = 0; // counting as the recorder does
        daemon.updateBroadcastPeriodicalRecordings();
        // The wait only means something because the counter rises within the call above, as
        // twoRequestsAtATime() checks. Were it raised later, it would still be 0 here and the test
        // would go on before any answer.
        QTRY_COMPARE_WITH_TIMEOUT(daemon.broadcastRequestsPending, 0, 15000);

        QCOMPARE(requests().size(), 1);
        const QJsonObject sent = request(0);
        // Nothing is linked yet, so the key carries the rule's own start.
        QCOMPARE(sent.value("broadcastId").toString(), QString("4711###20240115200000"));
        QCOMPARE(sent.value("anzItems").toString(), anzItems);
        const QList<Planned> rows = planned(rule);
        // Must come before the loop: a mismatch returns here, so starts.at(i) stays in range.
        QCOMPARE(rows.size(), starts.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows.at(i).start, starts.at(i));
            QCOMPARE(rows.at(i).end, at(starts.at(i)).addSecs(3600).toString("yyyyMMddhhmmss"));
            QCOMPARE(rows.at(i).group, QString::number(-rule));
            QCOMPARE(rows.at(i).links, 1);
        }
        // An answer with dates leaves the rule active, in contrast to the empty ones in answers().
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {rule}).toInt(), 1);

        // The same answer again plans nothing twice.
        resetPortal();
        // Only the portal was reset. The rows from the first answer are still in the database when
        // the same dates arrive again.
        reply(dates("4711", starts));
        // The key repeats the rule's start and not that of a planned recording, so the request is
        // the same as the first one.
        QVERIFY(oneShot(rule, "4711###20240115200000", type));
        QCOMPARE(planned(rule).size(), starts.size());
    }

    // Two in flight at most: the third request leaves only once an answer is in.
    void twoRequestsAtATime()
    {
        // Broadcast ids 5000, 5001 and 5002 give three separate work items.
        for (int i = 0; i < 3; ++i)
            addRule(2, QString::number(5000 + i), "20240115200000");
        // Keeps the first two answers back, so both places stay taken until releaseHeld().
        fault("hold", 2);
        PlayerDaemon daemon(nullptr, true);
        daemon.broadcastRequestsPending = 0;
        daemon.updateBroadcastPeriodicalRecordings();
        // Checked before the event loop runs again, so no answer can have changed the figures: of
        // three items two are pending and one is queued.
        QCOMPARE(daemon.broadcastRequestsPending, 2);
        QCOMPARE(daemon.broadcastRuleQueue.size(), 1);
        // Both requests must have reached the simulator first, or the count after the pause could
        // be 2 merely because sending was slow.
        QTRY_COMPARE_WITH_TIMEOUT(held(), 2, 10000);
        QTest::qWait(400); // several 100 ms polls
        QCOMPARE(requests().size(), 2);
        releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(daemon.broadcastRequestsPending, 0, 15000);
        QVERIFY(daemon.broadcastRuleQueue.isEmpty());
    }

    // Answers that plan nothing, or plan only what is new.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("body"); // "" with a fault instead
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("newRows");
        QTest::addColumn<int>("active");

        QTest::newRow("no dates, status 0: inactive") << QByteArray(R"({"status":0,"broadcast":[]})") << "" << 0 << 0;
        QTest::newRow("no dates, no status: inactive") << QByteArray(R"({"broadcast":[]})") << "" << 0 << 0;
        // A status other than 0 keeps the rule active even though no date came, so the portal can
        // be asked again.
        QTest::newRow("no dates, status 3: stays") << QByteArray(R"({"status":3,"broadcast":[]})") << "" << 0 << 1;
        // Only "status" counts here; a "result" beside no broadcast does not keep the rule.
        QTest::newRow("no dates, result 3 alone: inactive")
            << QByteArray(R"({"result":3,"broadcast":[]})") << "" << 0 << 0;
        QTest::newRow("no dates, status 0 and result 3: inactive")
            << QByteArray(R"({"status":0,"result":3})") << "" << 0 << 0;
        // A failed transfer says nothing about further dates, so unlike an empty list it must not
        // switch the rule off.
        QTest::newRow("HTTP 500: nothing") << QByteArray() << "http500" << 0 << 1;
        QTest::newRow("closed mid-reply: nothing") << QByteArray() << "close" << 0 << 1;
        QTest::newRow("not JSON: stays") << QByteArray() << "nonjson" << 0 << 1;
        // "broadcast" holds the object itself with no array around it, and it still has to count
        // as one date.
        QTest::newRow("one object instead of a list")
            << QJsonDocument(QJsonObject{{"status", 0}, {"broadcast", broadcast("4711", "20240129200000")}}).toJson()
            << "" << 1 << 1;
        // answers() has already linked 22 January, which leaves 29 January as the one new row.
        QTest::newRow("two dates, one already planned")
            << QJsonDocument(dates("4711", {"20240122200000", "20240129200000"})).toJson() << "" << 1 << 1;
    }

    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, fault);
        QFETCH(int, newRows);
        QFETCH(int, active);
        const qint64 rule = addRule(2, "4711", "20240115200000");
        addLinked(rule, "20240122200000", "20240122210000", "4711");
        if (!body.isEmpty())
            reply(QJsonDocument::fromJson(body).object());
        // The fetched QString named fault hides the member function, so the call needs this->.
        if (!fault.isEmpty())
            this->fault(fault);
        const int before = scalar("select count(*) from localRecordings").toInt();
        // The key starts at the recording already planned, the same start workItems() picks for a
        // rule with one recording ahead.
        QVERIFY(oneShot(rule, "4711###20240122200000", 2));
        // Holds for the fault rows as well: a failed request is not repeated.
        QCOMPARE(requests().size(), 1);
        QCOMPARE(scalar("select count(*) from localRecordings").toInt(), before + newRows);
        // The 1 is the link from addLinked(); each new recording must bring exactly one more.
        QCOMPARE(scalar("select count(*) from localRecording_regularLocalRecordings").toInt(), 1 + newRows);
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {rule}).toInt(), active);
    }

    // The one-shot object is gone after its one answer, whatever it was; nothing else moves it.
    void oneShotDeletesItself_data()
    {
        QTest::addColumn<QString>("fault");
        // "none" is a marker for the test body and is not passed on to the simulator.
        QTest::newRow("answered") << "none";
        QTest::newRow("HTTP 500") << "http500";
        QTest::newRow("not JSON") << "nonjson";
    }

    void oneShotDeletesItself()
    {
        QFETCH(QString, fault);
        if (fault != "none")
            this->fault(fault);
        const qint64 rule = addRule(3, "4711", "20240115200000");
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr, true);
        bool destroyed = false;
        // Listens to the signal itself, so the test sees the deletion independently of the
        // QPointer that oneShot() relies on.
        connect(daemon.data(), &QObject::destroyed, this, [&destroyed] { destroyed = true; });
        daemon->manuelUpdateBroadcastPeriodicalRecording(QString::number(rule), "4711###20240115200000", 3);
        QVERIFY(QTest::qWaitFor([&destroyed] { return destroyed; }, 15000));
        QCOMPARE(requests().size(), 1);
        QCOMPARE(request(0).value("anzItems").toString(), QString("SERIES"));
    }
};

HALVANA_TEST_MAIN_CORE(tst_broadcastrules)
#include "tst_broadcastrules.moc"
