// Periodic recording rules in the store, in a process with no display: weekly and monthly
// rules with their link rows, logos and negated group ids and their expansion; rules that
// follow a broadcast through the one-shot recorder request; stopping and clean-up.
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "service/PlayerDaemon.h"
#include "service/helper.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>

namespace {
using Role = kalvoroDataModel::dataRole;

using TestSql::at;
using TestSql::count;
using TestSql::exec;
using TestSql::scalar;

// The start times of a rule's recordings, oldest first.
QStringList starts(qint64 ruleId)
{
    QStringList list;
    QSqlQuery q;
    q.prepare("select startTime from localRecordings join localRecording_regularLocalRecordings on localRecordingId = "
              "id where regularLocalRecordingId = ? order by startTime");
    q.addBindValue(ruleId);
    q.exec();
    while (q.next())
        list << q.value(0).toString();
    return list;
}
}

class tst_periodicrules : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;
    QStandardItemModel m_rows{1, 1};

    // A local recording with the given id, times and broadcast; with a logo row when asked.
    void insertRecording(qint64 id, const QString& start, const QString& end, const QString& broadcastId = QString(),
                         bool logo = true)
    {
        QVERIFY(
            exec("insert into localRecordings (id,recording_id,status,channelId,channelName,startTime,endTime,"
                 "preTime,postTime,title,description,format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,"
                 "genreText,genreIds,currentPart,numberOfParts) values (?,'',0,'4701','Wellenkamm Hamburg 1',?,?,2,3,"
                 "'Jazz im Glashaus','Mit Gästen','MP3','',?,'http://x/logo.png','Quelle','Fotograf','Jazz','[5]',"
                 "1,1)",
                 {id, start, end, broadcastId}));
        if (logo)
            QVERIFY(exec("insert into localRecordingLogos (localRecordingId,logo) values (?,x'89504e47')", {id}));
    }
    QModelIndex row(qint64 id, int group = 0)
    {
        const QModelIndex index = m_rows.index(0, 0);
        m_rows.setData(index, QString::number(id), Role::IdRole);
        m_rows.setData(index, group, Role::GroupIdRole);
        return index;
    }
    qint64 onlyRule() { return scalar("select max(id) from regularLocalRecordings").toLongLong(); }

private slots:
    void initTestCase()
    {
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        QVERIFY(startPortal());
    }
    void init()
    {
        resetPortal();
        db = TestDatabase::fresh();
    }
    void cleanup() { Clock::setNow(QDateTime()); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Monday and Wednesday from recording 12 on Monday 19:00: the rule, its group and link, its
    // logo; recording 12 counts as the first future date, Wednesday is added.
    void weeklyRule()
    {
        Clock::freezeAt(at("20240101190000")); // a Monday
        insertRecording(12, "20240101200000", "20240101210000");
        db->createRegularRecordingFromLocalRecording(row(12), {0, 2}, 0, regularWeekly);

        const qint64 rule = onlyRule();
        QVERIFY(rule > 0);
        QSqlQuery q;
        QVERIFY(q.exec(QString("select * from regularLocalRecordings where id = %1").arg(rule)) && q.next());
        const QSqlRecord r = q.record();
        QCOMPARE(r.value("regular_days").toString(), QString("0,2"));
        QCOMPARE(r.value("regular_details").toInt(), 0);
        QCOMPARE(r.value("regular_type").toInt(), 0);
        QCOMPARE(r.value("active").toInt(), 1);
        QCOMPARE(r.value("groupId").toLongLong(), -rule);
        QCOMPARE(r.value("title").toString(), QString("Jazz im Glashaus"));
        QCOMPARE(r.value("startTime").toString(), QString("20240101200000"));
        QCOMPARE(r.value("genreIds").toString(), QString("[5]"));
        QCOMPARE(scalar("select groupId from localRecordings where id = 12").toLongLong(), -rule);
        QCOMPARE(count("localRecording_regularLocalRecordings", "localRecordingId = 12 and regularLocalRecordingId = ?",
                       {rule}),
                 1);
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {-rule}).toByteArray(),
                 QByteArray::fromHex("89504e47"));

        QCOMPARE(starts(rule), (QStringList{"20240101200000", "20240103200000"}));
        QSqlQuery made;
        QVERIFY(made.exec("select id,status,endTime,groupId,title,channelId,preTime,postTime,recording_id from "
                          "localRecordings where startTime = '20240103200000'"));
        QVERIFY(made.next());
        const qint64 id = made.value(0).toLongLong();
        QCOMPARE(made.value(1).toInt(), 0);
        QCOMPARE(made.value(2).toString(), QString("20240103210000"));
        QCOMPARE(made.value(3).toLongLong(), -rule);
        QCOMPARE(made.value(4).toString(), QString("Jazz im Glashaus"));
        QCOMPARE(made.value(5).toString(), QString("4701"));
        QCOMPARE(made.value(6).toInt(), 2);
        QCOMPARE(made.value(8).toString(), QString());
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray(),
                 QByteArray::fromHex("89504e47"));

        // A second run finds two future recordings and adds nothing.
        PlayerMainBase::computeManuelPeriodicalRecordings();
        QCOMPARE(count("localRecordings"), 2);
    }

    // The week mask is the sum of the flagged weeks; Saturdays of weeks 1 and 3 from Friday the 6th.
    void monthlyRule_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("weeks 1 and 3") << 5 << QStringList{"20240907200000", "20240921200000"};
        // The Saturday after 30 November in a fifth week is more than 100 days away.
        QTest::newRow("week 5") << 16 << QStringList{"20241130200000"};
    }
    void monthlyRule()
    {
        QFETCH(int, mask);
        QFETCH(QStringList, expected);
        Clock::freezeAt(at("20240906100000"));                                     // Friday the 6th
        insertRecording(30, "20240801200000", "20240801213000", QString(), false); // past: not counted
        db->createRegularRecordingFromLocalRecording(row(30), {5}, mask, regularMonthly);
        const qint64 rule = onlyRule();
        QCOMPARE(scalar("select regular_details from regularLocalRecordings where id = ?", {rule}).toInt(), mask);
        QCOMPARE(scalar("select regular_type from regularLocalRecordings where id = ?", {rule}).toInt(), 1);
        QCOMPARE(count("localRecordingLogos"), 0); // the template had none, so neither rule nor dates
        QCOMPARE(starts(rule), QStringList{"20240801200000"} + expected);
        QCOMPARE(scalar("select endTime from localRecordings where startTime = ?", {expected.at(0)}).toString(),
                 expected.at(0).left(8) + "213000");
    }

    // The next-date rule: weekly Monday and Thursday at 20:00.
    void nextDate_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Monday 19:00, today still ahead") << "20240101190000"
                                                         << "20240101190000"
                                                         << "20240101200000";
        QTest::newRow("after this Monday's date") << "20240101190000"
                                                  << "20240101200000"
                                                  << "20240104200000";
        QTest::newRow("Monday 21:00") << "20240101210000"
                                      << "20240101210000"
                                      << "20240104200000";
        QTest::newRow("after Thursday") << "20240101210000"
                                        << "20240104200000"
                                        << "20240108200000";
    }
    void nextDate()
    {
        QFETCH(QString, now);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        Clock::freezeAt(at(now));
        const QDateTime next = helper::GetNextDatumSendung(at("20240101200000"), at(after), regularWeekly, {0, 3}, 0);
        QCOMPARE(next.toString("yyyyMMddhhmmss"), expected);
        QVERIFY(!helper::GetNextDatumSendung(at("20240101200000"), at(after), regularWeekly, {}, 0).isValid());
        QVERIFY(!helper::GetNextDatumSendung(at("20240101200000"), at(after), regularMonthly, {0}, 0).isValid());
    }

    // A rule that follows a broadcast: one request for the template's key, a planned and linked
    // recording per date (a date already planned is not doubled), the lists told once it is done.
    void broadcastRule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("anzItems");
        QTest::newRow("next dates") << 2 << "4";
        QTest::newRow("series") << 3 << "SERIES";
    }
    void broadcastRule()
    {
        QFETCH(int, type);
        QFETCH(QString, anzItems);
        insertRecording(40, "20240101200000", "20240101210000", "4711");
        insertRecording(41, "20240108060000", "20240108063000", "880036"); // already planned date
        QSignalSpy changed(db, &Database::localRecordingChanged);
        db->createRegularRecordingFromLocalBroadcastRecording(row(40), regularType(type));
        const qint64 rule = onlyRule();
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 1);

        const QJsonArray sent = requests("getBroadcastNextDates");
        QCOMPARE(sent.size(), 1);
        const QJsonObject json = sent.at(0)["json"].toObject();
        QCOMPARE(json["broadcastId"].toString(), QString("4711###20240101200000"));
        QCOMPARE(json["anzItems"].toString(), anzItems);

        QVERIFY(scalar("select regular_days from regularLocalRecordings where id = ?", {rule}).isNull());
        QCOMPARE(scalar("select regular_type from regularLocalRecordings where id = ?", {rule}).toInt(), type);
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {rule}).toInt(), 1);
        QCOMPARE(scalar("select groupId from localRecordings where id = 40").toLongLong(), -rule);
        // The fixture names 880030 on the 7th and 880036 on the 8th; the second was planned before.
        QCOMPARE(starts(rule), (QStringList{"20240101200000", "20240107060000"}));
        QCOMPARE(scalar("select groupId from localRecordings where broadcast_id = '880030'").toLongLong(), -rule);
        QCOMPARE(count("localRecordings", "broadcast_id = '880036'"), 1);
        QCOMPARE(scalar("select groupId from localRecordings where id = 41").toString(), QString());
    }

    // An answer with no date deactivates the rule; a failed request leaves it; both end the one-shot.
    void broadcastRuleWithoutDates_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("active");
        QTest::newRow("no date, status 0") << "" << 0;
        QTest::newRow("request failed") << "http500" << 1;
        QTest::newRow("not JSON") << "nonjson" << 1;
    }
    void broadcastRuleWithoutDates()
    {
        QFETCH(QString, fault);
        QFETCH(int, active);
        if (fault.isEmpty())
            setReply("getBroadcastNextDates", QJsonObject{{"status", 0}, {"broadcast", QJsonArray{}}});
        else
            PortalTestCase::fault("getBroadcastNextDates", fault);
        insertRecording(40, "20240101200000", "20240101210000", "4711");
        QSignalSpy changed(db, &Database::localRecordingChanged);
        db->createRegularRecordingFromLocalBroadcastRecording(row(40), regularBroadcastNext);
        QVERIFY(changed.wait(5000));
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {onlyRule()}).toInt(), active);
        QCOMPARE(count("localRecordings"), 1);
    }

    // Stopping keeps a rule with linked recordings as an inactive row; the clean-up deletes a
    // rule without links; a row of no rule changes nothing.
    void stopAndCleanup()
    {
        Clock::freezeAt(at("20240101190000"));
        insertRecording(12, "20240101200000", "20240101210000");
        db->createRegularRecordingFromLocalRecording(row(12), {0}, 0, regularWeekly);
        const qint64 rule = onlyRule();
        const int recordings = count("localRecordings");

        db->removeRegularRecordingFromLocalRecording(row(12, 0)); // no rule
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {rule}).toInt(), 1);

        db->removeRegularRecordingFromLocalRecording(row(12, int(-rule)));
        QCOMPARE(scalar("select active from regularLocalRecordings where id = ?", {rule}).toInt(), 0);
        QCOMPARE(count("regularLocalRecordings"), 1);
        QCOMPARE(count("localRecordings"), recordings); // planned dates stay
        PlayerMainBase::computeManuelPeriodicalRecordings();
        QCOMPARE(count("localRecordings"), recordings); // and no new ones come

        exec("delete from localRecording_regularLocalRecordings where regularLocalRecordingId = ?", {rule});
        db->cleanupRegularRecording(QVariant(rule));
        QCOMPARE(count("regularLocalRecordings"), 0);
    }

    void ruleFromMissingRecordingStoresNothing()
    {
        db->createRegularRecordingFromLocalRecording(row(999), {0, 1}, 0, regularWeekly);
        db->createRegularRecordingFromLocalBroadcastRecording(row(999), regularBroadcastSeries);
        QTest::qWait(200);
        QCOMPARE(count("regularLocalRecordings"), 0);
        QCOMPARE(count("localRecordings"), 0);
        QCOMPARE(requests("getBroadcastNextDates").size(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_periodicrules)
#include "tst_periodicrules.moc"
