// Times under a system language whose digits are not ASCII (Persian, Egyptian Arabic, Bengali):
// Qt 5 writes such digits for QDateTime::toString(format), while the store compares its times as
// ASCII text. Each place that stores, compares or names a time runs in a child process of this
// test under the language and must write what it writes under C; and a recorder under Persian
// makes a planned recording at its time, while one planned later waits for its turn.
#include "audio/audioPlayer.h"
#include "audio/playerTracking.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "service/DueRecordings.h"
#include "service/ExternCall.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "support/RecorderProcess.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>

namespace {
// Set in the child processes of this test: they run the places under the language given.
const char* const kPlacesSwitch = "HALVANA_TEST_LOCALE_PLACES";
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");
const QDateTime kNow(QDate(2024, 1, 1), QTime(19, 0, 0)); // a Monday

bool ascii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

QString stamp(const QDateTime& t)
{
    return AsciiDate::format(t, kFormat);
}

QString addRow(int status, const QDateTime& start, const QDateTime& end, const QString& channel = "4701",
               const QString& title = "Nachrichten")
{
    QSqlQuery q;
    q.prepare(
        QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
                       "preTime,postTime,title,description,format) values ('',?,?,'Teststation',?,?,0,0,?,'','')"));
    q.addBindValue(status);
    q.addBindValue(channel);
    q.addBindValue(stamp(start));
    q.addBindValue(stamp(end));
    q.addBindValue(title);
    return q.exec() ? q.lastInsertId().toString() : QString();
}

QString text(const QString& sql, const QVariantList& values = {})
{
    return TestSql::scalar(sql, values).toString();
}
}

// The child: every place under the language of its environment.
class LocalePlaces : public QObject
{
    Q_OBJECT

    Database* db = nullptr;
    QStandardItemModel m_rows{1, 1};

    QModelIndex rowWithId(const QString& id)
    {
        const QModelIndex index = m_rows.index(0, 0);
        m_rows.setData(index, id, kalvoroDataModel::IdRole);
        m_rows.setData(index, 0, kalvoroDataModel::GroupIdRole);
        return index;
    }

private slots:
    void initTestCase()
    {
        // The language took: Qt's own formatting writes its digits here, so each place below
        // would show the fault if it still used it.
        const QString qtOwn = kNow.toString(kFormat);
        QVERIFY2(QLocale::system().zeroDigit() != QLatin1Char('0'), qPrintable(QLocale::system().name()));
        QVERIFY2(!ascii(qtOwn), qPrintable(qtOwn));
    }
    void init()
    {
        db = TestDatabase::fresh();
        Clock::freezeAt(kNow);
    }
    void cleanup() { Clock::setNow(QDateTime()); }
    void cleanupTestCase() { Database::destroyInstance(); }

    void places_data()
    {
        QTest::addColumn<QString>("place");
        for (const char* place : {"due check", "take-over check", "window start-up check", "weekly rule",
                                  "broadcast planned", "timer link", "stopped by hand", "usage record", "splash time"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }
    void places()
    {
        QFETCH(QString, place);
        if (place == "due check") {
            // Start 59 s ahead: due; 100 s ahead: waits (the lead is 60 s).
            const QString soon = addRow(0, kNow.addSecs(59), kNow.addSecs(600));
            addRow(0, kNow.addSecs(100), kNow.addSecs(700));
            QCOMPARE(DueRecordings::due(kNow).next, soon);
            QVERIFY(DueRecordings::due(kNow, {soon}).isEmpty());
        } else if (place == "take-over check") {
            const QString left = addRow(1, kNow.addSecs(-10), kNow.addSecs(600));
            addRow(1, kNow.addSecs(100), kNow.addSecs(700));
            const QList<DueRecordings::Orphan> rows = DueRecordings::orphaned(kNow, {});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.at(0).id, left);
            QCOMPARE(rows.at(0).start, kNow.addSecs(-10));
            QCOMPARE(rows.at(0).end, kNow.addSecs(600));
        } else if (place == "window start-up check") {
            // Running with its end ahead: the recorder's; its end passed without a file: -50.
            const QString ahead = addRow(1, kNow.addSecs(-600), kNow.addSecs(120));
            const QString past = addRow(1, kNow.addSecs(-600), kNow.addSecs(-60));
            PlayerMainBase::checkDeadRunningRecordings();
            QCOMPARE(TestSql::scalar("select status from localRecordings where id = ?", {ahead}).toInt(), 1);
            QCOMPARE(TestSql::scalar("select status from localRecordings where id = ?", {past}).toInt(), -50);
        } else if (place == "weekly rule") {
            // Monday and Wednesday at 20:00 from Monday's recording: Wednesday is added, once.
            QVERIFY(TestSql::exec("insert into localRecordings (id,recording_id,status,channelId,channelName,startTime,"
                                  "endTime,preTime,postTime,title,description,format) values (12,'',0,'4701','Radio',"
                                  "'20240101200000','20240101210000',0,0,'Jazz','','')"));
            db->createRegularRecordingFromLocalRecording(rowWithId("12"), {0, 2}, 0, regularWeekly);
            PlayerMainBase::computeManuelPeriodicalRecordings();
            QSqlQuery q;
            QVERIFY(q.exec("select startTime, endTime from localRecordings order by startTime"));
            QStringList times;
            while (q.next())
                times << q.value(0).toString() + "-" + q.value(1).toString();
            QCOMPARE(times, (QStringList{"20240101200000-20240101210000", "20240103200000-20240103210000"}));
        } else if (place == "broadcast planned") {
            const QModelIndex broadcast = db->addBroadcastDetail(QJsonObject{{"id", "880002#20240102120000"},
                                                                             {"name", "Krimi"},
                                                                             {"channelId", 4702},
                                                                             {"startTime", 20240102120000.0},
                                                                             {"duration", 3600}});
            db->localRecordingFromBroadcast(broadcast);
            QCOMPARE(text("select startTime || '-' || endTime from localRecordings"),
                     QString("20240102120000-20240102130000"));
            // Read back as the lists and the recorder read it, and the recording's file name.
            const QString id = text("select id from localRecordings");
            QSignalSpy answer(db, &Database::localrecordingsDetailResp);
            Database::getLocalrecordingsDetails(id);
            QTRY_VERIFY_WITH_TIMEOUT(!answer.isEmpty(), 5000);
            const QModelIndex row = answer.last().at(0).value<QModelIndex>();
            QCOMPARE(row.data(kalvoroDataModel::StartTimeRole).toDateTime(),
                     QDateTime(QDate(2024, 1, 2), QTime(12, 0)));
            QCOMPARE(row.data(kalvoroDataModel::EndTimeRole).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(13, 0)));
            QCOMPARE(audioPlayer::recordingBaseName(row), QString("2024-01-02 - Krimi"));
        } else if (place == "timer link") {
            const ExternCall call = ExternCall::parse("dazivid|timer|Nacht|4702|20240101230000|20240101010000", kNow);
            QCOMPARE(int(call.kind), int(ExternCall::Kind::Timer));
            QCOMPARE(call.start, QString("20240101230000"));
            QCOMPARE(call.end, QString("20240102010000"));
        } else if (place == "stopped by hand") {
            const QString id = addRow(1, kNow.addSecs(-60), kNow.addSecs(600));
            db->cancleLocalRecording(rowWithId(id));
            QCOMPARE(text("select endTime from localRecordings where id = ?", {id}), QString("20240101190000"));
        } else if (place == "usage record") {
            auto* tracking = new playerTracking();
            tracking->playStart("4702", "http://127.0.0.1:9/s.mp3");
            Clock::freezeAt(kNow.addSecs(5));
            delete tracking;
            QTRY_COMPARE_WITH_TIMEOUT(TestSql::count("listen_time"), 1, 5000);
            QCOMPARE(text("select von || '-' || bis from listen_time"), QString("20240101190000-20240101190005"));
        } else if (place == "splash time") {
            settingsBase::setLastSplashTime(kNow);
            QCOMPARE(Database::GetDBSettings("lastSplashTime"), QString("Mon Jan 1 19:00:00 2024"));
            QCOMPARE(settingsBase::getLastSplashTime(), kNow);
        } else {
            QFAIL(qPrintable("no such place: " + place));
        }
    }
};

class tst_systemlocale : public QObject
{
    Q_OBJECT

    QString m_recordings;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TestEnv::programPath()).isExecutable(),
                 qPrintable(TestEnv::programPath() + " is not built"));
        m_recordings = TestEnv::home() + QStringLiteral("/Aufnahmen");
    }
    // A recorder left by a failed test is ended.
    void cleanup()
    {
        if (RecorderLauncher::recorderAnswers(200))
            RecorderTest::sendTo(PlayerDaemon::presenceSocketPath(), "x");
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Qt reads the language from LANG and LC_ALL; none of them needs to be installed.
    void placesUnderLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Persian") << "fa_IR.UTF-8";
        QTest::newRow("Egyptian Arabic") << "ar_EG.UTF-8";
        QTest::newRow("Bengali") << "bn_BD.UTF-8";
    }
    void placesUnderLanguage()
    {
        QFETCH(QString, language);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", language);
        env.insert("LC_ALL", language);
        env.insert(kPlacesSwitch, "1");
        env.remove("HALVANA_TEST_PART");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted(10000));
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(QRegularExpression("Totals: \\d+ passed, 0 failed, 0 skipped").match(output).hasMatch(),
                 qPrintable(output));
    }

    // Under Persian, a recording due in a few seconds is made from its start, and one planned
    // 100 s ahead is not taken up before the lead (60 s): the recorder compares ASCII with ASCII.
    void recorderUnderPersian()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
        QDir(m_recordings).removeRecursively();
        QDir().mkpath(m_recordings);
        settingsBase::setRecordingFolder(m_recordings);
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = RecorderTest::addStreamStation(stream);
        QVERIFY(!channel.isEmpty());

        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime start =
            QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())).addSecs(5);
        const QString soon = addRow(0, start, start.addSecs(4), channel, "Jetzt");
        const QString later = addRow(0, now.addSecs(100), now.addSecs(160), channel, "Später");
        QVERIFY(!soon.isEmpty() && !later.isEmpty());

        QProcessEnvironment env = RecorderTest::recorderEnvironment();
        env.insert("LANG", "fa_IR.UTF-8");
        env.insert("LC_ALL", "fa_IR.UTF-8");
        RecorderTest::Program recorder({QStringLiteral("daemon")}, env);
        // Ended, whichever way: a row that ended otherwise says so at once, with the recorder's log.
        int status = 0;
        QVERIFY2(
            RecorderTest::waitFor(
                [&] {
                    status = RecorderTest::column(soon, "status").toInt();
                    return status != 0 && status != 1;
                },
                45000),
            qPrintable(QStringLiteral("status %1 after 45 s\n").arg(status) + RecorderTest::logEntries().join('\n')));
        QVERIFY2(status == 2, qPrintable(QStringLiteral("ended with status %1\n").arg(status)
                                         + RecorderTest::logEntries().join('\n')));

        QCOMPARE(RecorderTest::column(later, "status").toInt(), 0);
        QVERIFY2(!RecorderTest::logHas("aufnahme starten..." + later),
                 qPrintable(RecorderTest::logEntries().join('\n')));
        // The file began at the start, not before it, and its name carries the date in ASCII.
        QDateTime began;
        for (const QString& entry : RecorderTest::logEntries())
            if (entry.section(' ', 1) == "start recording " + AsciiDate::format(start, "yyyy-MM-dd") + " - Jetzt")
                began = QDateTime::fromString(entry.section(' ', 0, 0), Qt::ISODate);
        QVERIFY2(began.isValid(), qPrintable(RecorderTest::logEntries().join('\n')));
        QVERIFY2(began >= start, qPrintable(began.toString(Qt::ISODate) + " before " + start.toString(Qt::ISODate)));
        const QStringList files = RecorderTest::fileRows(soon);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.at(0)).fileName(), AsciiDate::format(start, "yyyy-MM-dd") + " - Jetzt.mp3");

        QVERIFY(RecorderTest::sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(recorder.waitForExit(15000));
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(kPlacesSwitch)) {
        LocalePlaces places;
        return QTest::qExec(&places, argc, argv);
    }
    tst_systemlocale tc;
    return QTest::qExec(&tc, TestEnv::arguments(tc, argc, argv));
}

#include "tst_systemlocale.moc"
