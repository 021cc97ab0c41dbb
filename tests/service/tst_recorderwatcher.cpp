// The window's watch over its recorder: a closed presence socket or no answer starts a new
// recorder (with the reason in the log), a live holder of the one-recorder lock is left alone,
// nothing is ever written to the recorder's socket, a stop made on purpose holds until the next
// planned recording's lead or a replaced program file, a start that failed is tried again at once
// when what decides it changes, and the real program killed with SIGKILL is replaced within
// seconds and carries out the recording that fell due meanwhile.
#include "base/Clock.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "service/DueRecordings.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "service/RecorderStop.h"
#include "service/RecorderWatcher.h"
#include "support/RecorderLog.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
using RecorderLog::alive;
using RecorderLog::logTexts;
using TestSql::exec;
using TestSql::scalar;

// Stands for the recorder's presence socket; remembers every byte a peer sends.
class FakeRecorder : public QObject
{
public:
    bool listen()
    {
        QLocalServer::removeServer(PlayerDaemon::presenceSocketPath());
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_server.nextPendingConnection()) {
                m_peers << peer;
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] { m_received += peer->readAll(); });
            }
        });
        return m_server.listen(PlayerDaemon::presenceSocketPath());
    }
    // The recorder goes away: its socket and every connection close.
    void vanish()
    {
        m_server.close();
        for (QLocalSocket* peer : qAsConst(m_peers))
            peer->abort();
        qDeleteAll(m_peers);
        m_peers.clear();
    }
    int peers() const { return m_peers.size(); }
    QByteArray received() const { return m_received; }

private:
    QLocalServer m_server;
    QList<QLocalSocket*> m_peers;
    QByteArray m_received;
};
}

class tst_recorderwatcher : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_program; // a stand-in recorder that only notes its start
    QString m_starts;

    int starts() const
    {
        QFile f(m_starts);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_starts = m_dir.filePath(QStringLiteral("starts"));
        m_program = m_dir.filePath(QStringLiteral("fake-recorder"));
        QFile script(m_program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(m_starts) + "'\n");
        script.close();
        QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void init()
    {
        TestDatabase::fresh();
        QFile::remove(m_starts);
        QFile::remove(PlayerDaemonBase::logFilePath());
        QFile::remove(Places::recorderLockPath());
    }
    void cleanup()
    {
        Clock::setNow(QDateTime());
        if (RecorderLauncher::recorderAnswers(200)) {
            QLocalSocket s;
            s.connectToServer(PlayerDaemon::presenceSocketPath());
            if (s.waitForConnected(1000)) {
                s.write("x");
                s.waitForBytesWritten(1000);
            }
        }
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // The connection is held without a byte; when the recorder goes away a new one is started
    // with the reason logged, retried while none answers, and watched again once one does.
    void socketClosedStartsANewRecorder()
    {
        FakeRecorder recorder;
        QVERIFY(recorder.listen());
        RecorderWatcher watcher(m_program);
        watcher.setTimings(100, 300);
        QSignalSpy attached(&watcher, &RecorderWatcher::attached);
        QSignalSpy started(&watcher, &RecorderWatcher::recorderStarted);
        watcher.start();
        QVERIFY(attached.wait(5000));
        QTRY_COMPARE(recorder.peers(), 1);
        QVERIFY(watcher.isWatching());
        QCOMPARE(starts(), 0);

        recorder.vanish();
        QVERIFY(started.wait(5000));
        QCOMPARE(started.first().first().toString(), QStringLiteral("its socket closed"));
        QTRY_COMPARE(starts(), 1);
        QFile f(m_starts);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("daemon\n"));
        const QStringList log = logTexts();
        QVERIFY2(log.contains(QStringLiteral("recorder went away (its socket closed)")), qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("starting a new recorder: its socket closed")));

        // The stand-in never listens: tried again, later each time.
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 2, 5000);
        QVERIFY(
            logTexts().contains(QStringLiteral("starting a new recorder: the recorder started last did not answer")));
        QVERIFY(!watcher.isWatching());

        FakeRecorder next;
        QVERIFY(next.listen());
        QVERIFY(attached.wait(10000));
        QTRY_VERIFY(logTexts().contains(QStringLiteral("recorder answers again")));
        QCOMPARE(recorder.received(), QByteArray());
        QCOMPARE(next.received(), QByteArray());
        next.vanish();
    }

    // A live process holding the lock (a recorder finishing its files, or one whose socket file
    // was removed) is never joined by a second; once the lock is free, one is started.
    void liveLockHolderIsLeftAlone()
    {
        QLockFile lock(Places::recorderLockPath());
        QVERIFY(lock.tryLock(0));
        QCOMPARE(RecorderWatcher::liveLockHolder(), QCoreApplication::applicationPid());
        RecorderWatcher watcher(m_program);
        watcher.setTimings(100, 200);
        QSignalSpy started(&watcher, &RecorderWatcher::recorderStarted);
        watcher.start();
        QTRY_VERIFY(logTexts().contains(QStringLiteral("recorder (pid %1) holds the lock but does not answer, waiting")
                                            .arg(QCoreApplication::applicationPid())));
        QTest::qWait(1000); // several looks, and no start
        QCOMPARE(started.size(), 0);
        QCOMPARE(starts(), 0);
        QCOMPARE(logTexts().count(QStringLiteral("recorder (pid %1) holds the lock but does not answer, waiting")
                                      .arg(QCoreApplication::applicationPid())),
                 1);

        lock.unlock();
        QVERIFY(started.wait(5000));
        QCOMPARE(started.first().first().toString(), QStringLiteral("no recorder answered"));
        QTRY_COMPARE(starts(), 1);
    }

    // A stop made on purpose holds: the stopped recorder, still finishing (its process holds the
    // lock) when it answers again, is not taken for a new one, and none is started. A recorder
    // started elsewhere ends the hold, and its loss is made good again.
    void stopOnPurposeHolds()
    {
        QLockFile lock(Places::recorderLockPath());
        QVERIFY(lock.tryLock(0));
        FakeRecorder recorder;
        QVERIFY(recorder.listen());
        RecorderWatcher watcher(m_program);
        watcher.setTimings(100, 300);
        QSignalSpy attached(&watcher, &RecorderWatcher::attached);
        QSignalSpy started(&watcher, &RecorderWatcher::recorderStarted);
        watcher.start();
        QVERIFY(attached.wait(5000));

        QVERIFY(RecorderStop::stopOnPurpose());
        QVERIFY(watcher.isHeld());
        QTRY_COMPARE(recorder.received(), QByteArray("terminate"));
        recorder.vanish();
        QTRY_VERIFY(logTexts().contains(QStringLiteral("recorder went away (stopped on purpose)")));
        QVERIFY(!watcher.isWatching());

        // The stopped one listens again: looked at, and dropped each time.
        QVERIFY(recorder.listen());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.peers() >= 2, 5000);
        QVERIFY(watcher.isHeld());
        QVERIFY(!watcher.isWatching());
        QCOMPARE(attached.size(), 1);
        recorder.vanish();

        // The stopped one is gone and another answers.
        FakeRecorder other;
        lock.unlock();
        QVERIFY(other.listen());
        QVERIFY(attached.wait(5000));
        QVERIFY(!watcher.isHeld());
        QCOMPARE(started.size(), 0);
        QCOMPARE(starts(), 0);
        QVERIFY(logTexts().contains(QStringLiteral("recorder answers again")));

        other.vanish();
        QVERIFY(started.wait(5000));
        QCOMPARE(started.first().first().toString(), QStringLiteral("its socket closed"));
        QTRY_COMPARE(starts(), 1);
        QCOMPARE(other.received(), QByteArray());
    }

    // After a stop on purpose, the hold ends at the recorder's lead before the next planned
    // recording (not before), with a line saying so, and a recorder is started for it. A planned
    // row whose start does not parse (an earlier build wrote the system's digits) is never due: it
    // neither ends the hold nor hides the next one.
    void stopOnPurposeEndsAtTheNextRecordingsLead_data()
    {
        QTest::addColumn<QString>("unreadable"); // the start of a planned row that does not parse; null: none
        QTest::addColumn<bool>("next");          // a planned recording two minutes ahead
        QString persian = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        for (QChar& c : persian)
            c = QChar(0x06F0 + c.digitValue());
        QTest::newRow("the next recording") << QString() << true;
        QTest::newRow("Persian digits, and the next recording") << persian << true;
        QTest::newRow("Persian digits only") << persian << false;
        QTest::newRow("an empty start, and the next recording") << QStringLiteral("") << true;
    }
    void stopOnPurposeEndsAtTheNextRecordingsLead()
    {
        QFETCH(QString, unreadable);
        QFETCH(bool, next);
        const QDateTime now = QDateTime::currentDateTime();
        Clock::setNow(now);
        const QDateTime start = now.addSecs(120);
        const QString format = QStringLiteral("yyyyMMddhhmmss");
        const QString insert = QStringLiteral(
            "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,"
            "title,description,format) values ('',0,'-1','Teststation',?,?,0,0,?,'','')");
        if (!unreadable.isNull())
            QVERIFY(exec(insert, {unreadable, start.addSecs(600).toString(format), QStringLiteral("Unlesbar")}));
        if (next)
            QVERIFY(exec(insert, {start.toString(format), start.addSecs(60).toString(format), QStringLiteral("Bald")}));
        const QString id = scalar(QStringLiteral("select max(id) from localRecordings")).toString();
        // A past one that never ran (its end has passed) does not end the hold.
        QVERIFY(exec(insert, {now.addSecs(-600).toString(format), now.addSecs(-300).toString(format),
                              QStringLiteral("Vorbei")}));

        FakeRecorder recorder;
        QVERIFY(recorder.listen());
        RecorderWatcher watcher(m_program);
        watcher.setTimings(100, 200);
        QSignalSpy attached(&watcher, &RecorderWatcher::attached);
        QSignalSpy started(&watcher, &RecorderWatcher::recorderStarted);
        watcher.start();
        QVERIFY(attached.wait(5000));
        QVERIFY(RecorderStop::stopOnPurpose());
        recorder.vanish();
        QTRY_VERIFY(logTexts().contains(QStringLiteral("recorder went away (stopped on purpose)")));

        // Two seconds before the lead: still held, looked at all along.
        Clock::freezeAt(start.addSecs(-DueRecordings::LeadSeconds - 2));
        QTest::qWait(1000);
        QCOMPARE(started.size(), 0);
        QVERIFY(watcher.isHeld());

        Clock::freezeAt(start.addSecs(-DueRecordings::LeadSeconds + 1));
        if (!next) {
            // Nothing is due: the hold stays, looked at all along.
            QTest::qWait(1000);
            QCOMPARE(started.size(), 0);
            QVERIFY(watcher.isHeld());
            QCOMPARE(starts(), 0);
            QVERIFY(!logTexts().filter(QStringLiteral("stop on purpose ends")).size());
            return;
        }
        QVERIFY(started.wait(5000));
        Clock::setNow(QDateTime());
        const QString which = QStringLiteral("planned recording %1 starts at %2").arg(id, start.toString(Qt::ISODate));
        QCOMPARE(started.first().first().toString(), which);
        QVERIFY(!watcher.isHeld());
        QTRY_COMPARE(starts(), 1);
        const QStringList log = logTexts();
        QVERIFY2(log.contains(QStringLiteral("stop on purpose ends: ") + which), qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("starting a new recorder: ") + which));
    }

    // After a stop on purpose, a program file replaced on disk (the update done) ends the hold.
    void stopOnPurposeEndsWhenTheProgramIsReplaced()
    {
        const QString program = m_dir.filePath(QStringLiteral("fake-recorder-updated"));
        QFile::remove(program);
        QVERIFY(QFile::copy(m_program, program));
        FakeRecorder recorder;
        QVERIFY(recorder.listen());
        RecorderWatcher watcher(program);
        watcher.setTimings(100, 200);
        QSignalSpy attached(&watcher, &RecorderWatcher::attached);
        QSignalSpy started(&watcher, &RecorderWatcher::recorderStarted);
        watcher.start();
        QVERIFY(attached.wait(5000));
        QVERIFY(RecorderStop::stopOnPurpose());
        recorder.vanish();
        QTRY_VERIFY(logTexts().contains(QStringLiteral("recorder went away (stopped on purpose)")));
        QTest::qWait(1000);
        QCOMPARE(started.size(), 0);

        // An update writes the new file beside the old one and renames it over it.
        const QString next = program + QStringLiteral(".new");
        QFile::remove(next);
        QVERIFY(QFile::copy(m_program, next));
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(program).constData()) == 0);
        QVERIFY(started.wait(5000));
        QCOMPARE(started.first().first().toString(), QStringLiteral("the program file was replaced"));
        QTRY_COMPARE(starts(), 1);
        QVERIFY(logTexts().contains(QStringLiteral("stop on purpose ends: the program file was replaced")));
    }

    // A started recorder that never answers is tried again later each time; once what decides a
    // start changes (here a lock file appears whose holder is gone), it is tried again at once,
    // not after the long wait.
    void startRetriedOnceItCouldSucceed()
    {
        RecorderWatcher watcher(m_program);
        watcher.setTimings(100, 200);
        watcher.start();
        // Waits of 200, 400, 800, 1600 and 3200 ms; after the sixth start 6400 ms.
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 6, 15000);
        QTest::qWait(1500);
        QCOMPARE(starts(), 6);

        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        QFile lock(Places::recorderLockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(deadPid) + "\nhalvanaRecorder\n\n");
        lock.close();
        QTRY_COMPARE_WITH_TIMEOUT(starts(), 7, 2000);
        QVERIFY(logTexts().contains(QStringLiteral("starting a new recorder: what its start depends on has changed")));
    }

    // The real program: killed with SIGKILL while the watch runs, a new recorder answers within
    // seconds and records the planned recording that fell due while none ran.
    void killedRecorderIsReplaced()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString folder = TestEnv::home() + QStringLiteral("/Aufnahmen-watch");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        settingsBase::setRecordingFolder(folder);
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        Database::instance()->addUserStation(QStringLiteral("Teststation"), QString(),
                                             stream.url(QStringLiteral("/stream/stream_10s_128k.mp3")).toString(),
                                             QString(), 0);
        const QString channel =
            QString::number(-scalar(QStringLiteral("select max(id) from rdb_user_stations")).toLongLong());

        auto watcher = std::make_unique<RecorderWatcher>(TestEnv::programPath());
        QSignalSpy attached(watcher.get(), &RecorderWatcher::attached);
        watcher->start();
        QVERIFY(attached.wait(20000));
        const qint64 first = RecorderWatcher::liveLockHolder();
        QVERIFY(first > 0);

        ::kill(pid_t(first), SIGKILL);
        QTRY_VERIFY(!alive(first));
        // Falls due while no recorder runs. The watcher waits out the dead holder (about 4 s) and
        // a new recorder under load takes seconds more to come up: the row runs long enough that
        // its recording still gets sound after all of that.
        const QString format = QStringLiteral("yyyyMMddhhmmss");
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(exec(QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                                    "endTime,preTime,postTime,title,description,format) values "
                                    "('',0,?,'Teststation',?,?,0,0,'Nachgeholt','','')"),
                     {channel, now.addSecs(-1).toString(format), now.addSecs(20).toString(format)}));
        const QString id = scalar(QStringLiteral("select max(id) from localRecordings")).toString();

        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 10000);
        const qint64 second = RecorderWatcher::liveLockHolder();
        QVERIFY(second > 0);
        QVERIFY(second != first);
        const QStringList log = logTexts();
        QVERIFY2(log.contains(QStringLiteral("recorder went away (its socket closed)")), qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("starting a new recorder: its socket closed")));

        QTRY_COMPARE_WITH_TIMEOUT(
            scalar(QStringLiteral("select status from localRecordings where id = ?"), {id}).toInt(), 2, 45000);
        const QString file =
            scalar(QStringLiteral("select filename from localRecording_files where localRecordingId = ?"), {id})
                .toString();
        QVERIFY2(QFileInfo(file).size() > 16000,
                 qPrintable(file + QStringLiteral(": %1 bytes\n").arg(QFileInfo(file).size())
                            + RecorderLog::logEntries().join(QLatin1Char('\n'))));

        // The watch ends first, so the recorder's end is not taken for a loss.
        watcher.reset();
        QLocalSocket quit;
        quit.connectToServer(PlayerDaemon::presenceSocketPath());
        QVERIFY(quit.waitForConnected(2000));
        quit.write("x");
        QVERIFY(quit.waitForBytesWritten(2000));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(second), 15000);
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderwatcher)
#include "tst_recorderwatcher.moc"
