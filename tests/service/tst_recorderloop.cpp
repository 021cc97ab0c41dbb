// The recorder's pieces in one process: which planned recordings are due (also while the store
// is locked), how a quit ends them, the window's clean-up of dead running rows by their files,
// the role from the command line, the one-recorder lock and the peer check.
#include "audio/LeftRecordingFiles.h"
#include "audio/RecordingFileMark.h"
#include "audio/audioPlayer.h"
#include "base/Clock.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/StoreWriteQueue.h"
#include "data/settingsBase.h"
#include "platform/FreeFileName.h"
#include "platform/WavFileWriter.h"
#include "service/DeadRecordings.h"
#include "service/DueRecordings.h"
#include "service/PeerCredentials.h"
#include "service/PlayerDaemon.h"
#include "service/PodcastRefresh.h"
#include "service/ProcessRole.h"
#include "service/RecorderLock.h"
#include "support/RecorderLog.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// How long a test waits for the recorder's passes and the store's writes: room for a slow two-core
// machine beside other work, no figure under test.
constexpr int kRoomMs = 60000;

const QString kFormat = QStringLiteral("yyyyMMddhhmmss");
const QDateTime kNow = QDateTime(QDate(2024, 5, 14), QTime(10, 0, 0));

QString addRecording(int startOffset, int endOffset, int status)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordings (recording_id,status,channelId,startTime,endTime,title) "
                             "values ('',?,'4701',?,?,'Nachrichten')"));
    q.addBindValue(status);
    q.addBindValue(kNow.addSecs(startOffset).toString(kFormat));
    q.addBindValue(kNow.addSecs(endOffset).toString(kFormat));
    return q.exec() ? q.lastInsertId().toString() : QString();
}

int statusOf(const QString& id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select status from localRecordings where id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -999;
}

// A folder that keeps no user attributes, as a FAT drive: a ramfs mounted for the test (root
// only), unmounted with the fixture whatever the test's outcome.
class FolderWithoutMarks
{
public:
    FolderWithoutMarks()
    {
        if (::mount("ramfs", QFile::encodeName(m_dir.path()).constData(), "ramfs", 0, nullptr) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~FolderWithoutMarks()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FolderWithoutMarks(const FolderWithoutMarks&) = delete;
    FolderWithoutMarks& operator=(const FolderWithoutMarks&) = delete;
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

// Twenty seconds of 128 kbit/s MPEG audio frames, last written at written.
bool writeSound(const QString& path, const QDateTime& written)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray frames;
    while (frames.size() < 20 * 16000)
        frames += QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\0');
    frames.truncate(20 * 16000);
    return f.write(frames) == frames.size() && f.flush() && f.setFileTime(written, QFileDevice::FileModificationTime);
}

bool addFileRow(const QString& recording, const QString& file, int index)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)"));
    q.addBindValue(recording.toLongLong());
    q.addBindValue(file);
    q.addBindValue(index);
    return q.exec();
}
}

class tst_recorderloop : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestDatabase::fresh();
        Clock::freezeAt(kNow);
    }
    void cleanup() { Clock::setNow(QDateTime()); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Due: a start less than 60 s ahead, or past. Of those, a row whose end has passed is missed
    // (the audio engine ends it at once); one whose end lies ahead can be recorded.
    void dueBoundary_data()
    {
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("due"); // "next", "missed" or ""
        QTest::newRow("59 s ahead") << 59 << 659 << 0 << "next";
        QTest::newRow("60 s ahead") << 60 << 660 << 0 << "";
        QTest::newRow("61 s ahead") << 61 << 661 << 0 << "";
        QTest::newRow("start missed an hour ago, end ahead") << -3600 << 600 << 0 << "next";
        QTest::newRow("ends now") << -600 << 0 << 0 << "next";
        QTest::newRow("ended a second ago") << -600 << -1 << 0 << "missed";
        QTest::newRow("ended an hour ago") << -7200 << -3600 << 0 << "missed";
        QTest::newRow("running already") << -10 << 590 << 1 << "";
        QTest::newRow("finished") << -10 << 590 << 2 << "";
        QTest::newRow("failed") << -10 << 590 << -4 << "";
    }
    void dueBoundary()
    {
        QFETCH(int, startOffset);
        QFETCH(int, endOffset);
        QFETCH(int, status);
        QFETCH(QString, due);
        const QString id = addRecording(startOffset, endOffset, status);
        const DueRecordings::Due found = DueRecordings::due(Clock::now());
        QCOMPARE(found.next, due == QLatin1String("next") ? id : QString());
        QCOMPARE(found.missed, due == QLatin1String("missed") ? QStringList{id} : QStringList());
        // Looking writes nothing; the take marks the row running.
        QCOMPARE(statusOf(id), status);
        if (!due.isEmpty()) {
            DueRecordings::take(id);
            QCOMPARE(statusOf(id), 1);
        }
    }

    // Several due at once: the earliest that can be recorded, and every missed one, oldest first.
    // A row may still say "planned" while its mark waits for the store: what the recorder has
    // started is passed over, the next due row comes up.
    void missedAndNext()
    {
        const QString late = addRecording(30, 600, 0);
        const QString first = addRecording(-120, 600, 0);
        const QString middle = addRecording(-10, 600, 0);
        const QString notYet = addRecording(120, 600, 0);
        const QString missedLate = addRecording(-600, -60, 0);
        const QString missedEarly = addRecording(-7200, -3600, 0);
        DueRecordings::Due due = DueRecordings::due(Clock::now());
        QCOMPARE(due.next, first);
        QCOMPARE(due.missed, (QStringList{missedEarly, missedLate}));
        due = DueRecordings::due(Clock::now(), {first, missedEarly});
        QCOMPARE(due.next, middle);
        QCOMPARE(due.missed, QStringList{missedLate});
        due = DueRecordings::due(Clock::now(), {first, middle, missedEarly, missedLate});
        QCOMPARE(due.next, late);
        QVERIFY(due.missed.isEmpty());
        QVERIFY(DueRecordings::due(Clock::now(), {first, middle, late, missedEarly, missedLate}).isEmpty());
        for (const QString& id : {first, middle, late, notYet, missedEarly, missedLate})
            QCOMPARE(statusOf(id), 0);
    }

    // A start that does not parse is never due, wherever it sorts: the due check passes it over
    // for the next row, and so does the look at the next planned recording.
    void unreadableStartIsNotDue_data()
    {
        QTest::addColumn<QString>("start");
        // The start an hour ago in the digits an earlier build wrote under a Persian system language.
        QString persian = kNow.addSecs(-3600).toString(kFormat);
        for (QChar& c : persian)
            c = QChar(0x06F0 + c.digitValue());
        QTest::newRow("Persian digits") << persian;
        QTest::newRow("empty") << QString();
        QTest::newRow("another format") << kNow.addSecs(-3600).toString(Qt::ISODate);
        QTest::newRow("cut short") << kNow.addSecs(-3600).toString(kFormat).left(12);
    }
    void unreadableStartIsNotDue()
    {
        QFETCH(QString, start);
        QSqlQuery q;
        q.prepare(QStringLiteral("insert into localRecordings (recording_id,status,channelId,startTime,endTime,title) "
                                 "values ('',0,'4701',?,?,'Unlesbar')"));
        q.addBindValue(start);
        q.addBindValue(kNow.addSecs(600).toString(kFormat));
        QVERIFY(q.exec());
        const QString unreadable = q.lastInsertId().toString();
        QCOMPARE(DueRecordings::nextPlanned(Clock::now()).id, QString());
        QVERIFY(DueRecordings::due(Clock::now()).isEmpty());

        const QString later = addRecording(30, 600, 0);
        const DueRecordings::Planned next = DueRecordings::nextPlanned(Clock::now());
        QCOMPARE(next.id, later);
        QCOMPARE(next.start, kNow.addSecs(30));
        const DueRecordings::Due due = DueRecordings::due(Clock::now());
        QCOMPARE(due.next, later);
        QVERIFY(due.missed.isEmpty());
        QVERIFY(DueRecordings::due(Clock::now(), {later}).isEmpty());
        QCOMPARE(statusOf(unreadable), 0);
    }

    // Rows left running by a recorder that is gone: due ones, whatever their end, but never the
    // window's live recording (its end is its start until it stops) nor what this recorder runs.
    void orphanedRows_data()
    {
        QTest::addColumn<int>("startOffset");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ownRecording");
        QTest::addColumn<bool>("orphaned");
        QTest::newRow("taken, start 30 s ahead") << 30 << 90 << 1 << false << true;
        QTest::newRow("taken, start 61 s ahead") << 61 << 120 << 1 << false << false;
        QTest::newRow("mid-way") << -60 << 600 << 1 << false << true;
        QTest::newRow("end passed") << -600 << -60 << 1 << false << true;
        QTest::newRow("this recorder's own") << -60 << 600 << 1 << true << false;
        QTest::newRow("the window's live recording") << -60 << -60 << 1 << false << false;
        QTest::newRow("planned") << -60 << 600 << 0 << false << false;
        QTest::newRow("finished") << -600 << -60 << 2 << false << false;
        QTest::newRow("ended incorrectly") << -600 << -60 << -3 << false << false;
    }
    void orphanedRows()
    {
        QFETCH(int, startOffset);
        QFETCH(int, endOffset);
        QFETCH(int, status);
        QFETCH(bool, ownRecording);
        QFETCH(bool, orphaned);
        const QString id = addRecording(startOffset, endOffset, status);
        const QList<DueRecordings::Orphan> rows =
            DueRecordings::orphaned(Clock::now(), ownRecording ? QSet<QString>{id} : QSet<QString>{});
        QCOMPARE(rows.size(), orphaned ? 1 : 0);
        if (orphaned) {
            QCOMPARE(rows.at(0).id, id);
            QCOMPARE(rows.at(0).start, kNow.addSecs(startOffset));
            QCOMPARE(rows.at(0).end, kNow.addSecs(endOffset));
        }
        // Finding them writes nothing, and a planned row is still taken as before.
        QCOMPARE(statusOf(id), status);
    }

    // Settling a row left running gives it its status once; a row finished meanwhile keeps its own.
    void settleOnlyRunning()
    {
        const QString running = addRecording(-600, -60, 1);
        const QString finished = addRecording(-600, -60, 2);
        DueRecordings::settle(running, -3);
        DueRecordings::settle(finished, -3);
        QCOMPARE(statusOf(running), -3);
        QCOMPARE(statusOf(finished), 2);
    }

    // Only a recorder that holds the one-recorder lock takes over rows left running (without it
    // another recorder may live and be carrying them out); the window's live recording never. A
    // lock taken after the first pass takes them over at once, not at the next pass 5 s later.
    void takeOverOnlyWithTheLock_data()
    {
        QTest::addColumn<bool>("holdsLock");
        QTest::addColumn<bool>("takenAfterFirstPass");
        QTest::addColumn<int>("after");
        QTest::newRow("lock held") << true << false << -50;
        QTest::newRow("running without the lock") << false << false << 1;
        QTest::newRow("lock taken after the first pass") << false << true << -50;
    }
    void takeOverOnlyWithTheLock()
    {
        QFETCH(bool, holdsLock);
        QFETCH(bool, takenAfterFirstPass);
        QFETCH(int, after);
        const QString over = addRecording(-600, -60, 1);
        const QString live = addRecording(-60, -60, 1);
        // Taken by the first pass and failed at once (its time has passed): the pass has run.
        const QString missed = addRecording(-600, -60, 0);
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr);
        daemon->podcasts->lastPodcastUpdate = Clock::now();
        daemon->setTakesOverRunningRows(holdsLock);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(missed), -4, kRoomMs);
        QTRY_COMPARE_WITH_TIMEOUT(StoreWriteQueue::instance()->pending(), 0, kRoomMs);
        if (takenAfterFirstPass) {
            QCOMPARE(statusOf(over), 1);
            daemon->setTakesOverRunningRows(true);
            // Well before the next pass.
            QTRY_COMPARE_WITH_TIMEOUT(statusOf(over), after, 2000);
        }
        QCOMPARE(statusOf(over), after);
        QCOMPARE(statusOf(live), 1);
        delete daemon.data();
    }

    // A recorder without the lock looks for another on its socket at every lock retry and before
    // every take. Its own socket answers: no call, so nothing is logged (every 5 s it would push
    // the history out of the log). Its probe at the start is logged, and so is a call from outside.
    void ownLooksAreNotLogged()
    {
        QFile::remove(PlayerDaemonBase::logFilePath());
        const QString missed = addRecording(-7200, -3600, 0);
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr);
        daemon->podcasts->lastPodcastUpdate = Clock::now();
        daemon->setTakesOverRunningRows(false);
        const auto connections = [] {
            return RecorderLog::logTexts()
                .filter(QRegularExpression(QStringLiteral("^externCall new connection")))
                .size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(connections(), 1, kRoomMs);
        // The pass that takes the missed row looked first.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(missed), -4, kRoomMs);
        // The lock retry's look, as every 5 s.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!daemon->quitIfAnotherAnswers());
        // A call from another process, taken after the looks.
        QProcess outside;
        outside.start(TestEnv::python(),
                      {QStringLiteral("-c"),
                       QStringLiteral("import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])"),
                       PlayerDaemon::presenceSocketPath()});
        QVERIFY(outside.waitForFinished(10000));
        QCOMPARE(outside.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(connections(), 2, kRoomMs);
        QVERIFY(!daemon.isNull());
        delete daemon.data();
        RecordingJournal::setEnabled(false);
    }

    // A recorder whose store is not open yet (a data folder it could not write) meets a dead
    // recorder's journal: it keeps it whole, and applies it once its loop has opened the store,
    // before it takes any row (the row ended by the journal is not taken afresh and failed -4).
    void journalWaitsForTheStore()
    {
        const QString id = addRecording(-600, -60, 0);
        const QByteArray lines = "{\"w\":\"4242-dead\",\"seq\":1,\"op\":\"running\",\"id\":\"" + id.toUtf8()
                                 + "\"}\n{\"w\":\"4242-dead\",\"seq\":2,\"op\":\"status\",\"id\":\"" + id.toUtf8()
                                 + "\",\"status\":-2}\n";
        {
            QFile f(RecordingJournal::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(lines), qint64(lines.size()));
        }
        QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
        QVERIFY(!Database::isOpen());
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr);
        daemon->podcasts->lastPodcastUpdate = Clock::now();
        daemon->setTakesOverRunningRows(true);
        QCoreApplication::processEvents();
        QCOMPARE(RecordingJournal::pending().size(), 2);
        // The loop's pass opens the store and takes the journal up first.
        QTRY_VERIFY_WITH_TIMEOUT(Database::isOpen(), kRoomMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), -2, kRoomMs);
        QTRY_COMPARE_WITH_TIMEOUT(StoreWriteQueue::instance()->pending(), 0, kRoomMs);
        QVERIFY(RecordingJournal::pending().isEmpty());
        delete daemon.data();
        RecordingJournal::setEnabled(false);
    }

    // A dead recorder's file entry whose folder is not a recording folder now (changed in the
    // settings since) waits in the journal with the row's end behind it: the recorder neither
    // judges the ended row nor drops the entry, pass after pass, and applies both once the folder
    // is back in the settings: one file row, the row finished (by the journal's end, or judged by
    // its files), the journal empty. So does an entry written 25 h before the recorder starts (a
    // computer that was off for a day).
    void heldFileEntryWaitsForItsFolder_data()
    {
        QTest::addColumn<bool>("withEnd");
        QTest::addColumn<int>("writtenHoursAgo");
        QTest::newRow("the recorder wrote the end") << true << 0;
        QTest::newRow("the recorder died while recording") << false << 0;
        QTest::newRow("written 25 h ago, the recorder died while recording") << false << 25;
    }
    void heldFileEntryWaitsForItsFolder()
    {
        QFETCH(bool, withEnd);
        QFETCH(int, writtenHoursAgo);
        const QString folder = TestEnv::home() + QStringLiteral("/Aufnahmen");
        const QString other = TestEnv::home() + QStringLiteral("/Anderswo");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(other));
        settingsBase::setRecordingFolder(other);
        const QString id = addRecording(-600, -60, 1);
        const QString file = folder + QStringLiteral("/Nachrichten.mp3");
        QVERIFY(writeSound(file, kNow.addSecs(-61)));
        RecordingFileMark::set(file, id);
        QByteArray lines =
            QStringLiteral("{\"w\":\"4242-dead\",\"seq\":1,\"op\":\"file\",\"id\":\"%1\",\"file\":\"%2\","
                           "\"n\":1,\"dir\":\"%3\",\"t\":%4}\n")
                .arg(id, file, folder)
                .arg(kNow.addSecs(-3600LL * writtenHoursAgo).toMSecsSinceEpoch())
                .toUtf8();
        if (withEnd)
            lines += "{\"w\":\"4242-dead\",\"seq\":2,\"op\":\"status\",\"id\":\"" + id.toUtf8() + "\",\"status\":2}\n";
        {
            QFile f(RecordingJournal::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(lines), qint64(lines.size()));
        }
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr);
        daemon->podcasts->lastPodcastUpdate = Clock::now();
        daemon->setTakesOverRunningRows(true);
        for (int pass = 0; pass < 2; ++pass) {
            daemon->checkNextRecording();
            QCOMPARE(StoreWriteQueue::instance()->pending(), 0);
            QCOMPARE(statusOf(id), 1);
            QCOMPARE(RecordingJournal::pending().size(), withEnd ? 2 : 1);
            QCOMPARE(TestSql::count(QStringLiteral("localRecording_files")), 0);
        }
        settingsBase::setRecordingFolder(folder);
        daemon->checkNextRecording();
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), 2, kRoomMs);
        QTRY_COMPARE_WITH_TIMEOUT(StoreWriteQueue::instance()->pending(), 0, kRoomMs);
        QCOMPARE(TestSql::count(QStringLiteral("localRecording_files")), 1);
        QVERIFY(RecordingJournal::pending().isEmpty());
        delete daemon.data();
        RecordingJournal::setEnabled(false);
    }

    // Taken up while another connection holds the store locked: the row is read, the marks wait
    // and land in order once the lock is gone (running first, then ended early).
    void takenUpWhileLocked()
    {
        const QString id = addRecording(-60, 600, 0);
        QVERIFY(QSqlQuery().exec(QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) "
                                                "values (%1,'/tmp/a.mp3',1)")
                                     .arg(id)));
        StoreLock other;
        QVERIFY(other.lock());
        QCOMPARE(DueRecordings::due(Clock::now()).next, id);
        DueRecordings::take(id);
        DueRecordings::endedEarly(id);
        QCOMPARE(statusOf(id), 0);
        QCOMPARE(StoreWriteQueue::instance()->pending(), 2);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(StoreWriteQueue::instance()->pending(), 0, kRoomMs);
        QCOMPARE(statusOf(id), -3);
    }

    // Quitting: a recording that wrote ends as "ended incorrectly" (-2 without a file) with its
    // planned end kept, one that had not begun goes back to the plan; a row that is finished
    // already keeps its status.
    void endEarlyAndReturn()
    {
        const QString writing = addRecording(-60, 600, 1);
        const QString waiting = addRecording(30, 600, 1);
        const QString done = addRecording(-600, -60, -2);
        const QString silent = addRecording(-60, 600, 1);
        QVERIFY(QSqlQuery().exec(QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) "
                                                "values (%1,'/tmp/a.mp3',1)")
                                     .arg(writing)));
        DueRecordings::endedEarly(writing);
        DueRecordings::endedEarly(silent);
        DueRecordings::returnToPlan(waiting);
        DueRecordings::endedEarly(done);
        DueRecordings::returnToPlan(done);
        QCOMPARE(statusOf(writing), -3);
        QSqlQuery q(QStringLiteral("select endTime from localRecordings where id = ") + writing);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), kNow.addSecs(600).toString(kFormat));
        QCOMPARE(statusOf(waiting), 0);
        QCOMPARE(statusOf(done), -2);
        // Nothing was ever written: the stream did not deliver.
        QCOMPARE(statusOf(silent), -2);
    }

    // At window start, a row still running after its end gets what its files show: audio up to
    // the end is finished, audio that stops short ended incorrectly, no audio failed. A row whose
    // end lies ahead is the recorder's: it records it, or takes it over from one that is gone.
    void deadRunningRecordings_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("endOffset");
        QTest::addColumn<QStringList>(
            "files"); // per file: "end" written at the end, "short" a minute before, "empty", "missing"
        QTest::addColumn<int>("after");
        QTest::newRow("running, end 30 s ahead") << 1 << 30 << QStringList() << 1;
        QTest::newRow("running, end 59 s ahead") << 1 << 59 << QStringList() << 1;
        QTest::newRow("running, end a second ago") << 1 << -1 << QStringList() << -50;
        QTest::newRow("running, end 2 min ahead") << 1 << 120 << QStringList() << 1;
        QTest::newRow("running, end an hour ago") << 1 << -3600 << QStringList() << -50;
        QTest::newRow("planned, end 30 s ahead") << 0 << 30 << QStringList() << 0;
        QTest::newRow("planned, end passed") << 0 << -3600 << QStringList() << 0;
        QTest::newRow("finished") << 2 << -3600 << QStringList() << 2;
        QTest::newRow("complete file") << 1 << -3600 << QStringList{"end"} << 2;
        QTest::newRow("parts, the last one complete") << 1 << -3600 << QStringList{"short", "end"} << 2;
        QTest::newRow("file stops a minute short") << 1 << -3600 << QStringList{"short"} << -3;
        QTest::newRow("file row, no file") << 1 << -3600 << QStringList{"missing"} << -50;
        QTest::newRow("empty file") << 1 << -3600 << QStringList{"empty"} << -50;
        QTest::newRow("finished with a file") << 2 << -3600 << QStringList{"short"} << 2;
    }
    void deadRunningRecordings()
    {
        QFETCH(int, status);
        QFETCH(int, endOffset);
        QFETCH(QStringList, files);
        QFETCH(int, after);
        const QString id = addRecording(endOffset - 600, endOffset, status);
        QTemporaryDir dir;
        const QDateTime end = kNow.addSecs(endOffset);
        for (int i = 0; i < files.size(); ++i) {
            const QString path = dir.filePath(QStringLiteral("part%1.mp3").arg(i));
            if (files.at(i) != QLatin1String("missing")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                if (files.at(i) != QLatin1String("empty"))
                    f.write(QByteArray(16000, '\xff'));
                QVERIFY(f.flush());
                // The last write: at the end, or a minute before it.
                QVERIFY(f.setFileTime(files.at(i) == QLatin1String("short") ? end.addSecs(-60) : end.addSecs(1),
                                      QFileDevice::FileModificationTime));
                f.close();
            }
            QSqlQuery q;
            q.prepare(
                QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)"));
            q.addBindValue(id.toLongLong());
            q.addBindValue(path);
            q.addBindValue(i + 1);
            QVERIFY(q.exec());
        }
        PlayerMainBase::checkDeadRunningRecordings();
        QCOMPARE(statusOf(id), after);
    }

    // A row judged without sound keeps the cause its recorder noted in the journal before it went
    // away: the status it had decided on (an unreachable stream), or that it had taken the row and
    // never begun it (-4). Sound in its files goes first; a row without notes failed unknown.
    void knownCauses_data()
    {
        QTest::addColumn<QStringList>("notes"); // "taken", or "cause <status>"
        QTest::addColumn<bool>("file");         // a file of its own that runs to the end
        QTest::addColumn<int>("after");
        QTest::newRow("no notes") << QStringList() << false << -50;
        QTest::newRow("taken, never begun") << QStringList{"taken"} << false << -4;
        QTest::newRow("stream unreachable") << QStringList{"taken", "cause -2"} << false << -2;
        QTest::newRow("taken, with a whole file") << QStringList{"taken"} << true << 2;
    }
    void knownCauses()
    {
        QFETCH(QStringList, notes);
        QFETCH(bool, file);
        QFETCH(int, after);
        const QString id = addRecording(-1200, -600, 1);
        RecordingJournal::setEnabled(true);
        for (const QString& note : notes) {
            RecordingJournal::Entry e;
            e.op = note.section(QLatin1Char(' '), 0, 0);
            e.id = id;
            e.status = note.section(QLatin1Char(' '), 1).toInt();
            QVERIFY(RecordingJournal::append(e));
        }
        RecordingJournal::setEnabled(false);
        QTemporaryDir dir;
        if (file) {
            const QString path = dir.filePath(QStringLiteral("a.mp3"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(16000, '\xff'));
            QVERIFY(f.flush());
            QVERIFY(f.setFileTime(kNow.addSecs(-600), QFileDevice::FileModificationTime));
            QSqlQuery q;
            q.prepare(
                QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,1)"));
            q.addBindValue(id.toLongLong());
            q.addBindValue(path);
            QVERIFY(q.exec());
        }
        PlayerMainBase::checkDeadRunningRecordings();
        QCOMPARE(statusOf(id), after);
        // They went with the row's end.
        QVERIFY(RecordingJournal::notes(id).isEmpty());
    }

    // How close to its planned end a recording's last file must have been written to count as
    // finished: a normal end comes a fraction of a second before it, a cut comes seconds early.
    void endTolerance_data()
    {
        QTest::addColumn<QString>("kind"); // "file", "empty" or "link" (to a file written at the end)
        QTest::addColumn<int>("msBeforeEnd");
        QTest::addColumn<int>("after");
        QTest::newRow("end - 0.1 s") << "file" << 100 << 2;
        QTest::newRow("end + 1 s") << "file" << -1000 << 2;
        QTest::newRow("end - 2 s") << "file" << 2000 << 2;
        QTest::newRow("end - 2.9 s") << "file" << 2900 << -3;
        QTest::newRow("end - 5 s") << "file" << 5000 << -3;
        QTest::newRow("end - 9.5 s") << "file" << 9500 << -3;
        QTest::newRow("end - 30 s") << "file" << 30000 << -3;
        QTest::newRow("an empty file") << "empty" << 100 << -50;
        QTest::newRow("a link to a whole file") << "link" << 100 << -50;
    }
    void endTolerance()
    {
        QFETCH(QString, kind);
        QFETCH(int, msBeforeEnd);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QDateTime end = kNow.addSecs(-600);
        const QString file = dir.filePath(QStringLiteral("aufnahme.mp3"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind != QLatin1String("empty"))
            f.write(QByteArray(16000, '\xff'));
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(end.addMSecs(-msBeforeEnd), QFileDevice::FileModificationTime));
        f.close();
        QString judged = file;
        if (kind == QLatin1String("link")) {
            judged = dir.filePath(QStringLiteral("link.mp3"));
            QVERIFY(QFile::link(file, judged));
        }
        QCOMPARE(DeadRecordings::statusFromFiles({judged}, end), after);
    }

    // The seconds of sound in the writer's WAV from its length: what follows the writer's head.
    void wavSecondsFromLength_data()
    {
        QTest::addColumn<qint64>("audioBytes"); // after the head; negative: the head cut short
        QTest::addColumn<double>("seconds");
        QTest::newRow("the head cut short") << qint64(-10) << -1.0;
        QTest::newRow("the head alone") << qint64(0) << -1.0;
        QTest::newRow("one second") << qint64(352800) << 1.0;
        QTest::newRow("three seconds") << qint64(3 * 352800) << 3.0;
    }
    void wavSecondsFromLength()
    {
        QFETCH(qint64, audioBytes);
        QFETCH(double, seconds);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("aufnahme.wav"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(int(WavFileWriter::kHeaderBytes + audioBytes), '\0')) >= 0);
        f.close();
        QCOMPARE(LeftRecordingFiles::secondsOfSound(file), seconds);
    }

    // A WAV whose recorder was killed between two patches states less audio than it holds. The
    // recorder that takes its row over, and the window's start-up check, give it the sizes of the
    // audio it holds: whole frames, capped as the writer caps, the data untouched and the file's
    // time kept (it dates the sound). Only the writer's own WAV, and never through a link.
    void takenOverWavHeader_data()
    {
        QTest::addColumn<QString>("kind");  // "wav", "pcm16" (a WAV of another format), "mp3", "link" (to a wav)
        QTest::addColumn<qint64>("held");   // audio bytes after the head
        QTest::addColumn<qint64>("stated"); // what the head says before
        QTest::addColumn<bool>("byRecorder");
        QTest::addColumn<qint64>("after"); // what the head says after; -1: the file is as it was
        const qint64 second = WavFileWriter::kPatchEveryBytes;
        const qint64 largest = WavFileWriter::maxAudioBytesFor(WavFileWriter::kMaxFileBytes);
        QTest::newRow("a second short, the recorder") << "wav" << 3 * second << 2 * second << true << 3 * second;
        QTest::newRow("a second short, the window") << "wav" << 3 * second << 2 * second << false << 3 * second;
        QTest::newRow("a frame torn by the kill") << "wav" << 3 * second + 5 << 2 * second << false << 3 * second;
        QTest::newRow("stating more than it holds") << "wav" << 2 * second << 3 * second << false << 2 * second;
        QTest::newRow("already right") << "wav" << 3 * second << 3 * second << true << qint64(-1);
        QTest::newRow("past the largest WAV") << "wav" << largest + 4096 << 2 * second << false << largest;
        QTest::newRow("another WAV format") << "pcm16" << 3 * second << 2 * second << true << qint64(-1);
        QTest::newRow("an MP3") << "mp3" << qint64(0) << qint64(0) << true << qint64(-1);
        QTest::newRow("a link to a short WAV") << "link" << 3 * second << 2 * second << true << qint64(-1);
    }
    void takenOverWavHeader()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, held);
        QFETCH(qint64, stated);
        QFETCH(bool, byRecorder);
        QFETCH(qint64, after);
        QTemporaryDir dir;
        QFile::remove(PlayerDaemonBase::logFilePath());
        const QString id = addRecording(-4200, -3600, 1);
        const QDateTime written = kNow.addSecs(-3600);
        const QString file = dir.filePath(kind == QLatin1String("mp3") ? "aufnahme.mp3" : "aufnahme.wav");
        if (kind == QLatin1String("mp3")) {
            QVERIFY(writeSound(file, written));
        } else {
            char head[WavFileWriter::kHeaderBytes];
            WavFileWriter::makeHeader(head, quint32(stated));
            if (kind == QLatin1String("pcm16")) {
                qToLittleEndian<quint16>(1, head + 20); // integer PCM
                qToLittleEndian<quint32>(44100 * 4, head + 28);
                qToLittleEndian<quint16>(4, head + 32);
                qToLittleEndian<quint16>(16, head + 34);
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(head, sizeof head), qint64(sizeof head));
            // Sound up to a few seconds; a larger file is sparse beyond.
            QByteArray sound(int(qMin<qint64>(held, 4 * WavFileWriter::kPatchEveryBytes)), '\0');
            for (int i = 0; i < sound.size(); ++i)
                sound[i] = char(i * 7 + i / 256);
            QCOMPARE(f.write(sound), qint64(sound.size()));
            QVERIFY(f.resize(WavFileWriter::kHeaderBytes + held));
            QVERIFY(f.flush() && f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        QString named = file;
        if (kind == QLatin1String("link")) {
            named = dir.filePath(QStringLiteral("verweis.wav"));
            QVERIFY(QFile::link(file, named));
        }
        QVERIFY(addFileRow(id, named, 1));
        auto firstBytes = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.read(4 * WavFileWriter::kPatchEveryBytes) : QByteArray();
        };
        const QByteArray before = firstBytes();
        const qint64 sizeBefore = QFileInfo(file).size();

        if (byRecorder) {
            QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr);
            daemon->podcasts->lastPodcastUpdate = Clock::now();
            daemon->setTakesOverRunningRows(true);
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(id) != 1, kRoomMs);
            delete daemon.data();
        } else {
            PlayerMainBase::checkDeadRunningRecordings();
            QTRY_VERIFY_WITH_TIMEOUT(statusOf(id) != 1, kRoomMs);
        }

        const QByteArray now = firstBytes();
        QCOMPARE(QFileInfo(file).size(), sizeBefore);
        QCOMPARE(QFileInfo(file).lastModified(), written);
        QCOMPARE(now.mid(WavFileWriter::kHeaderBytes), before.mid(WavFileWriter::kHeaderBytes));
        const bool logged = RecorderLog::logTexts().filter(QStringLiteral("Groessen der WAV-Datei")).size() == 1;
        if (after < 0) {
            QCOMPARE(now, before);
            QVERIFY(!logged);
        } else {
            char expected[WavFileWriter::kHeaderBytes];
            WavFileWriter::makeHeader(expected, quint32(after));
            QCOMPARE(now.left(WavFileWriter::kHeaderBytes), QByteArray(expected, sizeof expected));
            QVERIFY(logged);
        }
        // Judged by its files as before: its sound runs to the row's end (a link counts for nothing).
        QCOMPARE(statusOf(id), kind == QLatin1String("link") ? -50 : 2);
    }

    // Files the writer made for a row whose rows never reached the store (its recorder went away
    // while the store was locked) are adopted before the row is judged: the writer's names in the
    // recording folder and the fallback folder, with content, marked for the row, written after
    // the start and not long after the end, that no row names; numbered after the row's own files
    // in the order written.
    void leftFilesAdopted()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Aufnahmen"));
        const QString fallback = dir.filePath(QStringLiteral("Ersatz"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(fallback));
        settingsBase::setRecordingFolder(folder);
        Database::SetDBSettings(QStringLiteral("re_getDefaultFolder"), fallback);
        settingsBase::setRecordingFileNameFormat(0);
        const QString id = addRecording(-1200, -600, 1);
        const QString other = addRecording(-1200, -600, 2);
        const QDateTime start = kNow.addSecs(-1200);
        const QDateTime end = kNow.addSecs(-600);
        const QString base = start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" - Nachrichten");
        QCOMPARE(audioPlayer::recordingBaseName(Database::instance()->getLocalRecordingDetailsFromHash(id)), base);

        // Made by the writer for the row (marked for it), unless another owner is given.
        auto write = [&id](const QString& path, const QDateTime& written, bool content = true,
                           const QString& owner = QStringLiteral("row")) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            if (content)
                f.write(QByteArray(16000, '\xff'));
            if (owner == QLatin1String("row") && !RecordingFileMark::set(path, id))
                return false;
            if (owner != QLatin1String("row") && !owner.isEmpty() && !RecordingFileMark::set(path, owner))
                return false;
            return f.flush() && f.setFileTime(written, QFileDevice::FileModificationTime);
        };
        auto addRow = [](const QString& recording, const QString& file, int index) {
            QSqlQuery q;
            q.prepare(
                QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)"));
            q.addBindValue(recording.toLongLong());
            q.addBindValue(file);
            q.addBindValue(index);
            return q.exec();
        };
        const QString own = folder + "/" + base + ".wav";
        QVERIFY(write(own, start.addSecs(50)));
        QVERIFY(addRow(id, own, 1));
        // Adopted, in the order written.
        QVERIFY(write(folder + "/" + base + ".mp3", start.addSecs(100)));
        QVERIFY(write(fallback + "/" + base + "_02.mp3", start.addSecs(200)));
        QVERIFY(write(folder + "/" + base + "_01.mp3", end.addMSecs(-500)));
        // Not the row's.
        QVERIFY(write(folder + "/" + base + "_03.mp3", start.addSecs(300), false));
        QVERIFY(write(folder + "/" + base + "_04.mp3", start.addSecs(-60)));
        QVERIFY(QFile::link(folder + "/" + base + ".mp3", folder + "/" + base + "_05.mp3"));
        QVERIFY(write(folder + "/" + base + "_06.mp3", start.addSecs(400)));
        QVERIFY(addRow(other, folder + "/" + base + "_06.mp3", 1));
        QVERIFY(write(folder + "/" + base + "_07.mp3", end.addSecs(3600)));
        QVERIFY(write(folder + "/" + base + " 2.mp3", start.addSecs(400)));
        QVERIFY(write(folder + "/" + base + "_1.mp3", start.addSecs(400)));
        QVERIFY(write(folder + "/" + base + ".ogg", start.addSecs(400)));
        // The user's own file of that name, and the file of another recording of that name.
        QVERIFY(write(folder + "/" + base + "_08.mp3", start.addSecs(400), true, QString()));
        QVERIFY(write(folder + "/" + base + "_09.mp3", start.addSecs(400), true, other));

        PlayerMainBase::checkDeadRunningRecordings();
        QCOMPARE(statusOf(id), 2);
        QSqlQuery q;
        q.prepare(QStringLiteral("select filename, index_nr from localRecording_files where localRecordingId = ? "
                                 "order by index_nr"));
        q.addBindValue(id.toLongLong());
        QVERIFY(q.exec());
        QStringList rows;
        while (q.next())
            rows << q.value(1).toString() + QLatin1Char(' ') + q.value(0).toString();
        QCOMPARE(rows, (QStringList{"1 " + own, "2 " + folder + "/" + base + ".mp3",
                                    "3 " + fallback + "/" + base + "_02.mp3", "4 " + folder + "/" + base + "_01.mp3"}));
        // Nothing is left to adopt.
        QVERIFY(LeftRecordingFiles::find(id, base, {folder, fallback}, start, end).isEmpty());
    }

    // Whose a file with the writer's name is: the row it was marked for when it was made (never the
    // user's own file, nor another row's), or, in a folder that keeps no marks, the row in whose
    // time its first sound lies (from its length and last write), unless another row of the same
    // name could own it. Paths compare cleaned: a folder typed with a trailing slash stores no
    // second row for a file.
    void leftFileOwner_data()
    {
        QTest::addColumn<QString>("mark");       // "own", "other", "none", or "unkept" (the folder keeps none)
        QTest::addColumn<int>("firstSound");     // seconds after the row's start
        QTest::addColumn<bool>("rival");         // another row of the same name whose time holds the first sound
        QTest::addColumn<QString>("folderEnd");  // what the typed recording folder ends with
        QTest::addColumn<bool>("storedDoubled"); // the row names it with the writer's old doubled slash
        QTest::addColumn<bool>("adopted");
        QTest::newRow("marked for the row") << "own" << 10 << false << "" << false << true;
        QTest::newRow("marked for another row") << "other" << 10 << false << "" << false << false;
        QTest::newRow("the user's own file") << "none" << 10 << false << "" << false << false;
        QTest::newRow("the user's own file, another's time") << "none" << 10 << true << "" << false << false;
        QTest::newRow("trailing slash, no row yet") << "own" << 10 << false << "/" << false << true;
        QTest::newRow("trailing slash, named with a doubled slash") << "own" << 10 << false << "/" << true << false;
        QTest::newRow("no marks kept, first sound in the row's time") << "unkept" << 10 << false << "" << false << true;
        QTest::newRow("no marks kept, first sound before the start")
            << "unkept" << -15 << false << "" << false << false;
        QTest::newRow("no marks kept, another row of the name could own it")
            << "unkept" << 10 << true << "" << false << false;
    }
    void leftFileOwner()
    {
        QFETCH(QString, mark);
        QFETCH(int, firstSound);
        QFETCH(bool, rival);
        QFETCH(QString, folderEnd);
        QFETCH(bool, storedDoubled);
        QFETCH(bool, adopted);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Aufnahmen"));
        QVERIFY(QDir().mkpath(folder));
        settingsBase::setRecordingFolder(folder + folderEnd);
        Database::SetDBSettings(QStringLiteral("re_getDefaultFolder"), folder + folderEnd);
        settingsBase::setRecordingFileNameFormat(0);
        // Ten minutes, ended ten minutes ago.
        const QString id = addRecording(-1200, -600, 1);
        const QString other = addRecording(-1400, -1100, rival ? 2 : 0);
        if (!rival) {
            QSqlQuery q;
            QVERIFY(q.exec(QStringLiteral("update localRecordings set title = 'Wetter' where id = ") + other));
        }
        const QDateTime start = kNow.addSecs(-1200);
        const QString base = start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" - Nachrichten");
        const QString file = folder + "/" + base + ".mp3";
        // Twenty seconds of 128 kbit/s MPEG audio frames.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray frames;
        while (frames.size() < 20 * 16000)
            frames += QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(413, '\0');
        frames.truncate(20 * 16000);
        f.write(frames);
        QVERIFY(f.flush());
        if (mark == QLatin1String("own") || mark == QLatin1String("other"))
            QVERIFY(RecordingFileMark::set(file, mark == QLatin1String("own") ? id : other));
        QVERIFY(f.setFileTime(start.addSecs(firstSound + 20), QFileDevice::FileModificationTime));
        f.close();
        RecordingFileMark::setIgnoredForTests(mark == QLatin1String("unkept"));
        if (storedDoubled) {
            QSqlQuery q;
            q.prepare(
                QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,1)"));
            q.addBindValue(id.toLongLong());
            q.addBindValue(folder + "//" + base + ".mp3");
            QVERIFY(q.exec());
        }

        PlayerMainBase::checkDeadRunningRecordings();
        RecordingFileMark::setIgnoredForTests(false);
        QStringList rows;
        QSqlQuery q(QStringLiteral("select localRecordingId, filename from localRecording_files order by rowid"));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        QStringList expected;
        if (storedDoubled)
            expected << id + " " + folder + "//" + base + ".mp3";
        if (adopted)
            expected << id + " " + file;
        QCOMPARE(rows, expected);
        // Adopted or not, nothing is logged that was not done.
        const bool logged = RecorderLog::logTexts().contains(
            QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(id) + file);
        QCOMPARE(logged, adopted);
    }

    // In a folder that keeps no marks (a FAT drive), a file left without a row is adopted only
    // when it bears a name the writer would have made for the row: the first free number after
    // the row's own files, or one after it while every number between is taken. The user's own
    // file of the writer's name, written in the row's time, stays the user's, and deleting the
    // recording leaves it.
    void leftFilesWithoutMarks_data()
    {
        // What holds the writer's numbers before the file looked at: "own n" a file row of the
        // row, "other n" a file row of an earlier recording of the same name, "user n" the user's
        // file written long after.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("number"); // the file looked at, written in the row's time
        QTest::addColumn<bool>("adopted");
        QTest::newRow("the recorder's first file") << QStringList() << 0 << true;
        QTest::newRow("its further file") << QStringList{"own 0"} << 1 << true;
        QTest::newRow("after another recording's file") << QStringList{"other 0"} << 1 << true;
        QTest::newRow("past taken numbers") << QStringList{"own 0", "other 1", "user 2"} << 3 << true;
        QTest::newRow("the user's file past a free number") << QStringList{"own 0"} << 5 << false;
        QTest::newRow("the user's file, no file before it") << QStringList() << 1 << false;
        QTest::newRow("the user's file below the row's files") << QStringList{"own 1"} << 0 << false;
    }
    void leftFilesWithoutMarks()
    {
        QFETCH(QStringList, present);
        QFETCH(int, number);
        QFETCH(bool, adopted);
        FolderWithoutMarks ram;
        if (!ram.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a ramfs here: ") + ram.error()));
        const QString folder = ram.path();
        // The folder refuses marks.
        const QString probe = folder + QStringLiteral("/probe");
        {
            QFile f(probe);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(!RecordingFileMark::set(probe, QStringLiteral("1")));
        QCOMPARE(RecordingFileMark::read(probe, nullptr), RecordingFileMark::State::Unsupported);
        QVERIFY(QFile::remove(probe));

        settingsBase::setRecordingFolder(folder);
        Database::SetDBSettings(QStringLiteral("re_getDefaultFolder"), folder);
        settingsBase::setRecordingFileNameFormat(0);
        // Ten minutes, ended ten minutes ago; the earlier one of the name in the morning.
        const QString id = addRecording(-1200, -600, 1);
        const QString earlier = addRecording(-7200, -6600, 2);
        const QDateTime start = kNow.addSecs(-1200);
        const QString base = start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" - Nachrichten");
        const QString first = folder + "/" + base + ".mp3";
        int ownIndex = 0;
        for (const QString& p : present) {
            const QString owner = p.section(QLatin1Char(' '), 0, 0);
            const QString file = FreeFileName::nameAt(first, p.section(QLatin1Char(' '), 1).toInt());
            if (owner == QLatin1String("own")) {
                QVERIFY(writeSound(file, start.addSecs(100)));
                QVERIFY(addFileRow(id, file, ++ownIndex));
            } else if (owner == QLatin1String("other")) {
                QVERIFY(writeSound(file, kNow.addSecs(-6600)));
                QVERIFY(addFileRow(earlier, file, 1));
            } else {
                QVERIFY(writeSound(file, kNow.addSecs(3600)));
            }
        }
        // Its first sound five minutes into the row's time.
        const QString looked = FreeFileName::nameAt(first, number);
        QVERIFY(writeSound(looked, start.addSecs(320)));

        PlayerMainBase::checkDeadRunningRecordings();
        QSqlQuery q;
        q.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = ?"));
        q.addBindValue(id.toLongLong());
        QVERIFY(q.exec());
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        QCOMPARE(rows.contains(looked), adopted);
        QCOMPARE(rows.size(), ownIndex + (adopted ? 1 : 0));
        // Judged by what it has: sound up to five minutes before its end.
        QCOMPARE(statusOf(id), rows.isEmpty() ? -50 : -3);

        // Deleting the recording takes its own files only.
        const QModelIndex row = Database::instance()->getLocalRecordingDetailsFromHash(id);
        QVERIFY(row.isValid());
        Database::instance()->deleteLocalRecording(row);
        QCOMPARE(QFileInfo::exists(looked), !adopted);
    }

    void role_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("recorder");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("daemon first") << QStringList{"daemon"} << true;
        QTest::newRow("daemon second") << QStringList{"x", "daemon"} << true;
        QTest::newRow("daemon third") << QStringList{"dazivid:\\channelid\\4701", "y", "daemon"} << true;
        QTest::newRow("capitalised") << QStringList{"Daemon"} << false;
        QTest::newRow("with a blank") << QStringList{"daemon "} << false;
        QTest::newRow("part of a word") << QStringList{"daemons"} << false;
        QTest::newRow("a link") << QStringList{"dazivid:\\daemon"} << false;
    }
    void role()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, recorder);
        QList<QByteArray> bytes{"halvanaRecorder"};
        for (const QString& a : args)
            bytes << a.toUtf8();
        QVector<const char*> argv;
        for (const QByteArray& b : bytes)
            argv << b.constData();
        argv << nullptr;
        QCOMPARE(ProcessRole::isRecorder(bytes.size(), argv.constData()), recorder);
    }

    // One holder at a time; a lock left by a process that ended is taken over.
    void recorderLock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recorder.lock"));
        {
            RecorderLock first(path);
            QVERIFY(first.tryLock());
            RecorderLock second(path);
            QVERIFY(!second.tryLock());
            QCOMPARE(second.holderPid(), qint64(QCoreApplication::applicationPid()));
            QVERIFY(second.failureText().contains(QStringLiteral("another recorder")));
            QVERIFY(second.heldByAnother());
        }
        // Released with its holder.
        RecorderLock again(path);
        QVERIFY(again.tryLock());
    }
    void staleRecorderLock()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("recorder.lock"));
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList{});
        QVERIFY(gone.waitForStarted(5000));
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished(5000));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(deadPid) + "\nhalvanaRecorder\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        f.close();
        RecorderLock lock(path);
        QVERIFY(lock.tryLock());
    }
    // A folder where no lock can be made is not another recorder.
    void unwritableLockFolder()
    {
        RecorderLock lock(QStringLiteral("/nonexistent-halvana-folder/recorder.lock"));
        QVERIFY(!lock.tryLock());
        QVERIFY(!lock.heldByAnother());
    }

    // Without XDG_RUNTIME_DIR the sockets and the lock go to "halvana-<uid>" in the temp
    // folder, but only when that is a real folder of this user; a name someone else took first
    // (or a link) gives the data folder's "run" instead.
    void runtimeFolderFallback_data()
    {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<bool>("usesTemp");
        QTest::newRow("free name") << "none" << true;
        QTest::newRow("own folder, open to all") << "open" << true;
        QTest::newRow("a stranger's folder") << "stranger" << false;
        QTest::newRow("a link to an own folder") << "link" << false;
    }
    void runtimeFolderFallback()
    {
        QFETCH(QString, prepared);
        QFETCH(bool, usesTemp);
        if (prepared == QLatin1String("stranger") && ::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QTemporaryDir tmp;
        const QByteArray savedTmp = qgetenv("TMPDIR");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString name = tmp.path() + QStringLiteral("/halvana-%1").arg(::getuid());
        if (prepared == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(name));
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0777) == 0);
        } else if (prepared == QLatin1String("stranger")) {
            QVERIFY(QDir().mkdir(name));
            QVERIFY(::chmod(QFile::encodeName(name).constData(), 0777) == 0);
            QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
        }
        const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0755) == 0);
        if (prepared == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, name));
        const QString folder = Places::runtimeFolder();
        const QString lock = Places::recorderLockPath();
        qputenv("TMPDIR", savedTmp);
        if (savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", savedRuntime);

        QCOMPARE(folder, usesTemp ? name : Places::dataFolder() + QStringLiteral("/run"));
        QVERIFY(Places::isPrivateFolder(folder));
        // The lock never lies there: the runtime folder may be emptied while the recorder lives.
        QCOMPARE(QFileInfo(lock).absolutePath(), Places::dataFolder());
        // The link's target is left as it was.
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(elsewhere).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0755);
    }

    // The peer of a connection from this process is this user, on both ends.
    void peerOfOwnConnection()
    {
        QTemporaryDir dir;
        QLocalServer server;
        QVERIFY(server.listen(dir.filePath(QStringLiteral("peer"))));
        QLocalSocket client;
        client.connectToServer(server.fullServerName());
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(server.waitForNewConnection(2000));
        QLocalSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        QCOMPARE(PeerCredentials::peerUid(accepted), qint64(::getuid()));
        QVERIFY(PeerCredentials::isSameUser(accepted));
        QVERIFY(PeerCredentials::isSameUser(&client));
        QLocalSocket unconnected;
        QCOMPARE(PeerCredentials::peerUid(&unconnected), qint64(-1));
        QVERIFY(!PeerCredentials::isSameUser(nullptr));
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderloop)
#include "tst_recorderloop.moc"
