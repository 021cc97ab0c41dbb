// The built program as the recorder, recording a real stream: a recorder that is killed, or told
// to quit while another process keeps the store locked, loses no planned recording. The next
// recorder takes its row over: one not begun is made at its time, one half made is recorded on
// into a further file (the earlier one stays), one whose end has passed gets what its file shows.
// Files whose rows never reached the store (it was locked all along) are the recording's all the same.
#include "audio/RecordingFileMark.h"
#include "data/RecordingJournal.h"
#include "data/RecordingStatus.h"
#include "data/settingsBase.h"
#include "platform/FreeFileName.h"
#include "service/DueRecordings.h"
#include "service/PlayerDaemon.h"
#include "support/RecorderProcess.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <csignal>

using namespace RecorderTest;

namespace {
// The stream server's station sends 128 kbit/s MP3, which the recording keeps as it comes.
constexpr double kBytesPerSecond = 16000.0;
// The recording is looked at once a second at either end of what it writes.
constexpr double kSecondsTolerance = 1.5;
// How long the other process keeps the store locked around the quit.
constexpr int kStoreLockMs = 40000;

double secondsIn(const QString& file)
{
    return QFileInfo(file).size() / kBytesPerSecond;
}

QList<int> fileIndexes(const QString& id)
{
    QList<int> indexes;
    QSqlQuery q;
    q.prepare(QStringLiteral("select index_nr from localRecording_files where localRecordingId = ? order by index_nr"));
    q.addBindValue(id.toLongLong());
    if (q.exec())
        while (q.next())
            indexes << q.value(0).toInt();
    return indexes;
}

int statusOf(const QString& id)
{
    return column(id, QStringLiteral("status")).toInt();
}

QDateTime wholeSecondNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

// What the old recorder did before it went away.
enum class Left
{
    TakenBeforeStart, // took the row (marked running) and had not begun
    MidRecording,     // was writing the recording's file
    AfterEnd,         // had ended it, its last status still waiting for a locked store
};
}
Q_DECLARE_METATYPE(Left)

class tst_recorderhandover : public QObject
{
    Q_OBJECT

    QString m_recordings;
    QString m_channel;
    TestServer m_stream{QStringLiteral("stream_server.py")};

    QStringList filesOnDisk() const
    {
        QStringList files;
        for (const QString& name : QDir(m_recordings).entryList(QDir::Files, QDir::Name))
            files << m_recordings + QLatin1Char('/') + name;
        return files;
    }

    // Waits until the old recorder writes the row's file and it holds two seconds of audio.
    bool waitForAudio(const QString& id)
    {
        return waitFor(
            [&] {
                const QString file = fileRows(id).value(0);
                return !file.isEmpty() && secondsIn(file) >= 2.0;
            },
            30000);
    }

    // The outcome a recording must have once the new recorder is done with it: its final status,
    // its files on disk and as rows (numbered 1, 2, ... in the order made, none replaced, nothing
    // else in the folder) and the seconds each file holds.
    void verifyOutcome(const QString& id, int status, const QList<double>& seconds)
    {
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(waitFor([&] { return statusOf(id) != 1; }, 60000), "the row stays running");
        QCOMPARE(statusOf(id), status);
        const QStringList files = fileRows(id);
        QCOMPARE(files, filesOnDisk());
        QCOMPARE(files.size(), seconds.size());
        QList<int> numbers;
        for (int i = 0; i < files.size(); ++i) {
            numbers << i + 1;
            // A further file takes the next free name of the first.
            QCOMPARE(files.at(i), FreeFileName::nameAt(files.at(0), i));
            QVERIFY2(qAbs(secondsIn(files.at(i)) - seconds.at(i)) <= kSecondsTolerance,
                     qPrintable(QStringLiteral("file %1: %2 s, expected %3 s")
                                    .arg(i + 1)
                                    .arg(secondsIn(files.at(i)))
                                    .arg(seconds.at(i))));
        }
        QCOMPARE(fileIndexes(id), numbers);
    }

    // Starts the next recorder, as the window's watcher does, and waits for it to take the row.
    void takeOver(Program& next, const QString& id)
    {
        QVERIFY(next.process().state() != QProcess::NotRunning);
        // The row's own line: another row taken over in the same pass may come first.
        const QRegularExpression line(QStringLiteral("^aufnahme uebernommen.*\\.\\.\\.%1$").arg(id));
        QVERIFY2(waitFor([&] { return !logTexts().filter(line).isEmpty(); }, 30000), qPrintable(logTexts().join('\n')));
        QCOMPARE(logTexts().filter(line).size(), 1);
    }

    // Seconds from now until t (negative once t has passed).
    static double secondsUntil(const QDateTime& t) { return QDateTime::currentDateTime().msecsTo(t) / 1000.0; }

    // Waits for the further file of a recording taken over to appear; its start, or an invalid time.
    // Waits until the row's first file holds two seconds of audio on disk, whether or not its row
    // has reached the store; the file, or "" when none came.
    QString waitForAudioOnDisk()
    {
        QString file;
        waitFor(
            [&] {
                file = filesOnDisk().value(0);
                return !file.isEmpty() && secondsIn(file) >= 2.0;
            },
            30000);
        return file;
    }

    QDateTime waitForFurtherFile(const QString& first)
    {
        const QString further = FreeFileName::nameAt(first, 1);
        if (!waitFor([&] { return QFileInfo::exists(further); }, 30000))
            return QDateTime();
        return QDateTime::currentDateTime();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TestEnv::programPath()).isExecutable(),
                 qPrintable(TestEnv::programPath() + " is not built"));
        m_recordings = TestEnv::home() + QStringLiteral("/Aufnahmen");
        QVERIFY2(m_stream.start(), qPrintable(m_stream.errorText()));
    }
    void init()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
        QDir(m_recordings).removeRecursively();
        QDir(RecordingJournal::filePath()).removeRecursively();
        QDir().mkpath(m_recordings);
        settingsBase::setRecordingFolder(m_recordings);
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        m_channel = addStreamStation(m_stream);
        QVERIFY(!m_channel.isEmpty());
    }
    void cleanup()
    {
        if (RecorderLauncher::recorderAnswers(200))
            sendTo(PlayerDaemon::presenceSocketPath(), "x");
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // A recorder killed (SIGKILL) before, during or after a recording, then the next one.
    void killed_data()
    {
        QTest::addColumn<Left>("left");
        // The next recorder starts at once, or only once the recording's end has passed.
        QTest::addColumn<bool>("nextAfterEnd");
        QTest::addColumn<int>("status");
        QTest::newRow("taken, killed before its start") << Left::TakenBeforeStart << false << 2;
        // Recorded on into a further file; it did not run whole.
        QTest::newRow("killed mid-recording") << Left::MidRecording << false << -3;
        // Its file stops well before the end.
        QTest::newRow("killed mid-recording, next recorder after its end") << Left::MidRecording << true << -3;
        // Its file runs up to the end.
        QTest::newRow("killed after its end") << Left::AfterEnd << false << 2;
    }
    void killed()
    {
        QFETCH(Left, left);
        QFETCH(bool, nextAfterEnd);
        QFETCH(int, status);
        Program old({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 30000));

        // Taken up at once (within the minute before its start), with time left to start the next
        // recorder before it begins.
        const QDateTime start = wholeSecondNow().addSecs(left == Left::TakenBeforeStart ? 20 : 3);
        const int length = left == Left::MidRecording ? 16 : 4;
        const QDateTime end = start.addSecs(length);
        const QString id = addRecording(m_channel, start, end, QStringLiteral("Uebergabe"));
        QVERIFY(waitFor([&] { return statusOf(id) == 1; }, 30000));

        StoreLock other;
        double firstSeconds = 0;
        switch (left) {
        case Left::TakenBeforeStart:
            break;
        case Left::MidRecording:
            QVERIFY(waitForAudio(id));
            break;
        case Left::AfterEnd:
            QVERIFY(waitForAudio(id));
            // Its last status cannot reach the store before it is killed.
            QVERIFY(other.lock());
            QVERIFY(waitFor([&] { return secondsUntil(end) < -2; }, 30000));
            break;
        }
        ::kill(pid_t(old.pid()), SIGKILL);
        QVERIFY(old.waitForExit(10000));
        const QDateTime killedAt = QDateTime::currentDateTime();
        QVERIFY(other.release());
        QCOMPARE(statusOf(id), 1);
        const QString first = fileRows(id).value(0);
        if (!first.isEmpty())
            firstSeconds = secondsIn(first);

        if (nextAfterEnd)
            QVERIFY(waitFor([&] { return secondsUntil(end) < -1; }, 30000));

        Program next({QStringLiteral("daemon")});
        // A row the old recorder had ended is ended by its own status, kept in its journal.
        if (left != Left::AfterEnd)
            takeOver(next, id);
        if (QTest::currentTestFailed())
            return;
        switch (left) {
        case Left::TakenBeforeStart:
            // Made at its time, whole.
            QVERIFY2(secondsUntil(start) > 0, "the next recorder came up after the start");
            verifyOutcome(id, status, {double(length)});
            break;
        case Left::MidRecording:
            if (nextAfterEnd) {
                QVERIFY(logShows(QStringLiteral("aufnahme uebernommen, beendet mit %1...").arg(status) + id));
                verifyOutcome(id, status, {firstSeconds});
            } else {
                const QDateTime resumed = waitForFurtherFile(first);
                QVERIFY(resumed.isValid());
                // The audio of the time between the kill and the take-over is missing.
                QVERIFY(killedAt < resumed);
                verifyOutcome(id, status, {firstSeconds, resumed.msecsTo(end) / 1000.0});
            }
            break;
        case Left::AfterEnd:
            verifyOutcome(id, status, {double(length)});
            QVERIFY(logShows(QStringLiteral("aufnahme %1: Status %2 (%3) aus dem Journal nachgetragen")
                                 .arg(id)
                                 .arg(status)
                                 .arg(RecordingStatus::text(status))));
            break;
        }
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }

    // The store is locked from before the recording's start, so the row is marked running but its
    // file row never reaches the store; the recorder is then told to quit (SIGTERM) or killed. The
    // next recorder knows the file all the same, from the old one's journal (applied at once, or
    // while the store is still locked known from there): it numbers the further file after it,
    // and a recording that had ended keeps the status its recorder gave it.
    void lockedFromBeforeStart_data()
    {
        QTest::addColumn<Left>("left");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGTERM mid-recording") << Left::MidRecording << int(SIGTERM) << -3;
        QTest::newRow("kill -9 mid-recording") << Left::MidRecording << int(SIGKILL) << -3;
        // Its file runs up to the end.
        QTest::newRow("kill -9 after the end") << Left::AfterEnd << int(SIGKILL) << 2;
    }
    void lockedFromBeforeStart()
    {
        QFETCH(Left, left);
        QFETCH(int, signal);
        QFETCH(int, status);
        Program old({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 30000));
        // Taken up at its next pass (within 5 s), with time left to lock the store before it begins.
        const QDateTime start = wholeSecondNow().addSecs(10);
        // Long enough for the next recorder to come up while the store is still locked.
        const int length = left == Left::MidRecording ? 40 : 4;
        const QDateTime end = start.addSecs(length);
        const QString id = addRecording(m_channel, start, end, QStringLiteral("Gesperrt vorher"));
        QVERIFY(waitFor([&] { return statusOf(id) == 1; }, 30000));

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer locked;
        locked.start();
        QVERIFY2(secondsUntil(start) > 0, "the store was locked after the recording's start");
        const QString first = waitForAudioOnDisk();
        QVERIFY2(!first.isEmpty(), qPrintable(logTexts().join('\n')));
        if (left == Left::AfterEnd)
            QVERIFY(waitFor([&] { return secondsUntil(end) < -2; }, 30000));
        ::kill(pid_t(old.pid()), signal);
        QVERIFY(old.waitForExit(kStoreLockMs - 10000));
        // Nothing of the file reached the store.
        QVERIFY(fileRows(id).isEmpty());
        QCOMPARE(statusOf(id), 1);
        const double firstSeconds = secondsIn(first);
        // A killed recorder's store is free again at once; after a quit the next one starts while
        // it stays locked.
        if (signal == SIGKILL)
            QVERIFY(other.release());

        Program next({QStringLiteral("daemon")});
        // A row the old recorder had ended is ended by its own status, kept in its journal.
        if (left != Left::AfterEnd)
            takeOver(next, id);
        if (QTest::currentTestFailed())
            return;
        QDateTime resumed;
        if (left == Left::MidRecording) {
            resumed = waitForFurtherFile(first);
            if (!resumed.isValid())
                qWarning().noquote() << logEntries().join('\n');
            QVERIFY(resumed.isValid());
        }
        if (signal == SIGTERM) {
            QVERIFY(waitFor([&] { return locked.elapsed() >= kStoreLockMs; }, kStoreLockMs));
            QVERIFY(other.release());
        }
        if (left == Left::MidRecording)
            verifyOutcome(id, status, {firstSeconds, resumed.msecsTo(end) / 1000.0});
        else
            verifyOutcome(id, status, {double(length)});
        // The file's row came from the journal.
        QVERIFY(logShows(QStringLiteral("aufnahme %1: Datei 1 (%2) aus dem Journal nachgetragen").arg(id, first)));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }

    // SIGTERM while another process holds the store locked for 40 s: the recorder does not wait
    // for it past its bound, the row it could not write stays running, and the next recorder,
    // started while the store is still locked, carries the recording out.
    void quitWhileStoreLocked_data()
    {
        QTest::addColumn<Left>("left");
        QTest::addColumn<int>("status");
        QTest::newRow("taken, before its start") << Left::TakenBeforeStart << 2;
        QTest::newRow("mid-recording") << Left::MidRecording << -3;
    }
    void quitWhileStoreLocked()
    {
        QFETCH(Left, left);
        QFETCH(int, status);
        Program old({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 30000));
        // Taken up at once; the next recorder starts only once the old one has gone, and its own
        // start waits for the locked store too: the slot begins after that, or still runs then.
        const QDateTime start = wholeSecondNow().addSecs(left == Left::TakenBeforeStart ? 50 : 3);
        const int length = left == Left::TakenBeforeStart ? 4 : 45;
        const QDateTime end = start.addSecs(length);
        const QString id = addRecording(m_channel, start, end, QStringLiteral("Gesperrt beendet"));
        QVERIFY(waitFor([&] { return statusOf(id) == 1; }, 30000));
        if (left == Left::MidRecording)
            QVERIFY(waitForAudio(id));

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer locked;
        locked.start();
        ::kill(pid_t(old.pid()), SIGTERM);
        QVERIFY2(old.waitForExit(kStoreLockMs - 10000), "the quit waits for the store's lock");
        QCOMPARE(old.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(logShows(QStringLiteral("status noch nicht gespeichert, der naechste Recorder uebernimmt...") + id));
        QCOMPARE(statusOf(id), 1);
        const QString first = fileRows(id).value(0);
        const double firstSeconds = first.isEmpty() ? 0 : secondsIn(first);

        Program next({QStringLiteral("daemon")});
        takeOver(next, id);
        if (QTest::currentTestFailed())
            return;
        QDateTime resumed;
        if (left == Left::TakenBeforeStart) {
            QVERIFY2(secondsUntil(start) > 0, "the next recorder came up after the start");
        } else {
            resumed = waitForFurtherFile(first);
            QVERIFY(resumed.isValid());
        }
        QVERIFY(waitFor([&] { return locked.elapsed() >= kStoreLockMs; }, kStoreLockMs));
        QVERIFY(other.release());

        if (left == Left::TakenBeforeStart)
            verifyOutcome(id, status, {double(length)});
        else
            verifyOutcome(id, status, {firstSeconds, resumed.msecsTo(end) / 1000.0});
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }

    // The store is locked from before the recorder takes the row: its mark "running", its file
    // rows and its final status all wait, kept in the recorder's journal. Killed, the next
    // recorder applies the journal first: the row half made is recorded on (its first file stays
    // the first), the row ended is finished by its own end, not started afresh nor failed -4.
    // Where the journal could not be written either, the row is still planned, but its start has
    // passed and its own file lies on disk: it is taken up from that file the same way. With the
    // journal and without it (a folder where its file would be), each a test of its own.
    void lockedBeforeTake_data() { lockedBeforeTakeRows(true); }
    void lockedBeforeTake() { lockedBeforeTakeCase(); }
    void lockedBeforeTakeJournalUnwritable_data() { lockedBeforeTakeRows(false); }
    void lockedBeforeTakeJournalUnwritable() { lockedBeforeTakeCase(); }

    // Two recordings of one title on one day (the writer names their files "Quendelabend" and
    // "Quendelabend_01"), back to back or overlapping; the store locked once both are taken, the
    // recorder killed 5 s into the second. Each file ends up with the recording that wrote it,
    // whether the journal kept the waiting rows or could not be written (then the files are
    // adopted by the row they were made for). A file the user put there under the writer's name
    // is left alone.
    void sameTitle_data() { sameTitleRows(true); }
    void sameTitle() { sameTitleCase(); }
    void sameTitleJournalUnwritable_data() { sameTitleRows(false); }
    void sameTitleJournalUnwritable() { sameTitleCase(); }

    // A dead recorder's journal of a few MB of notes that nobody needs any more (rows finished or
    // deleted) and one write that still counts: the file row of the left recording's first file.
    // The next recorder reads the journal once, keeps only what counts, and begins the recording's
    // further file within a second of its start; afterwards the journal is small.
    void staleJournal()
    {
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(12);
        const QString id = addRecording(m_channel, now.addSecs(-10), end, QStringLiteral("Altes Journal"));
        QVERIFY(QSqlQuery().exec(
            QStringLiteral("update localRecordings set status = 1 where id = %1").arg(id.toLongLong())));
        const QString finished = addRecording(m_channel, now.addSecs(-100), now.addSecs(-50), QStringLiteral("Fertig"));
        QVERIFY(QSqlQuery().exec(
            QStringLiteral("update localRecordings set status = 2 where id = %1").arg(finished.toLongLong())));
        // The left recording's first file, made as its writer makes it.
        const QString first = m_recordings + QStringLiteral("/vorher.mp3");
        {
            QFile f(first);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(32000, '\x55')) == 32000);
        }
        RecordingFileMark::set(first, id);
        QByteArray journal;
        journal.reserve(4 << 20);
        int seq = 0;
        while (journal.size() < (3 << 20)) {
            ++seq;
            const QByteArray row = (seq % 2) ? finished.toUtf8() : QByteArray::number(900000 + seq);
            journal += "{\"w\":\"4242-dead\",\"seq\":" + QByteArray::number(seq) + ",\"op\":\""
                       + ((seq % 3) ? "cause" : "taken") + "\",\"id\":\"" + row + "\",\"status\":-2}\n";
        }
        journal += "{\"w\":\"4242-dead\",\"seq\":" + QByteArray::number(++seq) + ",\"op\":\"file\",\"id\":\""
                   + id.toUtf8() + "\",\"file\":\"" + first.toUtf8() + "\",\"n\":1}\n";
        {
            QFile f(RecordingJournal::filePath());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(f.write(journal), qint64(journal.size()));
        }
        // The recorder's first line makes the log file: its birth is the recorder's start.
        QVERIFY(!QFile::exists(PlayerDaemonBase::logFilePath()));

        Program next({QStringLiteral("daemon")});
        QString made;
        QVERIFY2(waitFor(
                     [&] {
                         for (const QString& file : filesOnDisk())
                             if (file != first && QFileInfo(file).size() > 0)
                                 made = file;
                         return !made.isEmpty();
                     },
                     30000),
                 qPrintable(logTexts().join('\n')));
        const QDateTime begun = QFileInfo(made).birthTime();
        const QDateTime recorderStart = QFileInfo(PlayerDaemonBase::logFilePath()).birthTime();
        if (!begun.isValid() || !recorderStart.isValid())
            QSKIP("the file system keeps no birth time");
        qInfo("further file begun %lld ms after the recorder's start", recorderStart.msecsTo(begun));
#if !defined(__SANITIZE_ADDRESS__) && !defined(HALVANA_TEST_UNDER_SANITIZERS)
        // Against the clock only where the code runs at its pace; the journal's size is checked below in
        // every build, and a journal read whole per entry took 1 s with these 3 MB.
        QVERIFY2(recorderStart.msecsTo(begun) <= 1000,
                 qPrintable(QStringLiteral("begun %1 ms late").arg(recorderStart.msecsTo(begun))));
#endif
        // The journal's file is the first, the further one follows it.
        QVERIFY(waitFor([&] { return statusOf(id) != 1; }, 60000));
        QCOMPARE(statusOf(id), -3);
        QCOMPARE(fileRows(id), (QStringList{first, made}));
        QCOMPARE(fileIndexes(id), (QList<int>{1, 2}));
        QVERIFY2(QFileInfo(RecordingJournal::filePath()).size() < 1024,
                 qPrintable(QString::number(QFileInfo(RecordingJournal::filePath()).size())));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }

private:
    void lockedBeforeTakeRows(bool journal)
    {
        QTest::addColumn<Left>("left");
        QTest::addColumn<bool>("journal");
        QTest::addColumn<int>("status");
        const QString unwritable = journal ? QString() : QStringLiteral(", journal not writable");
        QTest::newRow(qPrintable("killed mid-recording" + unwritable)) << Left::MidRecording << journal << -3;
        QTest::newRow(qPrintable("killed after the end" + unwritable)) << Left::AfterEnd << journal << 2;
    }
    void lockedBeforeTakeCase()
    {
        QFETCH(Left, left);
        QFETCH(bool, journal);
        QFETCH(int, status);
        // A folder where the journal would be: nothing can be written there.
        if (!journal)
            QVERIFY(QDir().mkpath(RecordingJournal::filePath()));
        // Due at once (within the lead), with time for the recorder to come up under the lock
        // before the start: it waits for the store at its start (the sanitizer build on a busy
        // machine, seen above 30 s).
        const QDateTime start = wholeSecondNow().addSecs(DueRecordings::LeadSeconds - 10);
        // Long enough to be taken over after the kill by a recorder of the sanitizer build.
        const int length = left == Left::MidRecording ? 24 : 4;
        const QDateTime end = start.addSecs(length);
        const QString id = addRecording(m_channel, start, end, QStringLiteral("Gesperrt davor"));
        StoreLock other;
        QVERIFY(other.lock());
        Program old({QStringLiteral("daemon")});
        QVERIFY(waitFor([&] { return logHas(QStringLiteral("aufnahme starten...") + id); }, 45000));
        QVERIFY2(secondsUntil(start) > 0, "the recorder came up after the recording's start");
        // A recorder that comes up quickly under the lock waits here for the start.
        QVERIFY(waitFor([&] { return secondsUntil(start) <= 0; }, 60000));
        const QString first = waitForAudioOnDisk();
        QVERIFY2(!first.isEmpty(), qPrintable(logTexts().join('\n')));
        if (left == Left::AfterEnd)
            QVERIFY(waitFor([&] { return secondsUntil(end) < -2; }, 30000));
        ::kill(pid_t(old.pid()), SIGKILL);
        QVERIFY(old.waitForExit(10000));
        // Nothing of it reached the store: not even the mark.
        QCOMPARE(statusOf(id), 0);
        QVERIFY(fileRows(id).isEmpty());
        const double firstSeconds = secondsIn(first);
        QVERIFY(other.release());

        Program next({QStringLiteral("daemon")});
        if (left == Left::MidRecording) {
            // Taken over from the journal's mark, or taken up again with its file.
            if (journal) {
                takeOver(next, id);
                if (QTest::currentTestFailed())
                    return;
            }
            const QDateTime resumed = waitForFurtherFile(first);
            QVERIFY(resumed.isValid());
            verifyOutcome(id, status, {firstSeconds, resumed.msecsTo(end) / 1000.0});
        } else {
            // Planned in the store until the journal's writes, or the row's own file, are found.
            QVERIFY(waitFor(
                [&] {
                    const int now = statusOf(id);
                    return now != 0 && now != 1;
                },
                60000));
            verifyOutcome(id, status, {double(length)});
        }
        const QString log = logTexts().join('\n');
        if (journal) {
            // The journal's file and what came from it are in the log.
            QVERIFY(logShows(QStringLiteral("aufnahme %1: Status 1 (laeuft) wartet im Journal %2")
                                 .arg(id, RecordingJournal::filePath())));
            QVERIFY(logShows(QStringLiteral("aufnahme %1: Datei 1 (%2) aus dem Journal nachgetragen").arg(id, first)));
            if (left == Left::AfterEnd)
                QVERIFY(logShows(QStringLiteral("aufnahme %1: Status 2 (%2) aus dem Journal nachgetragen")
                                     .arg(id, RecordingStatus::text(2))));
            QVERIFY(!log.contains(QStringLiteral("Datei ohne Eintrag uebernommen")));
        } else {
            QVERIFY(log.contains(QStringLiteral("Journal nicht schreibbar: ") + RecordingJournal::filePath()));
            QVERIFY(logShows(QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(id) + first));
            QVERIFY(QDir(RecordingJournal::filePath()).removeRecursively());
        }
        QVERIFY(RecordingJournal::pending().isEmpty());
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }

    void sameTitleRows(bool journal)
    {
        QTest::addColumn<bool>("overlapping");
        QTest::addColumn<bool>("journal");
        const QString unwritable = journal ? QString() : QStringLiteral(", journal not writable");
        QTest::newRow(qPrintable("back to back" + unwritable)) << false << journal;
        QTest::newRow(qPrintable("overlapping" + unwritable)) << true << journal;
    }
    void sameTitleCase()
    {
        QFETCH(bool, overlapping);
        QFETCH(bool, journal);
        // A folder where the journal would be: nothing can be written there.
        if (!journal)
            QVERIFY(QDir().mkpath(RecordingJournal::filePath()));
        Program old({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 30000));
        const QDateTime s = wholeSecondNow().addSecs(12);
        const QDateTime firstEnd = s.addSecs(overlapping ? 14 : 6);
        const QDateTime secondStart = s.addSecs(overlapping ? 4 : 8);
        const QDateTime secondEnd = s.addSecs(28);
        const QString title = QStringLiteral("Quendelabend");
        const QString r1 = addRecording(m_channel, s, firstEnd, title);
        const QString r2 = addRecording(m_channel, secondStart, secondEnd, title);
        QVERIFY(waitFor([&] { return statusOf(r1) == 1 && statusOf(r2) == 1; }, 30000));
        QVERIFY2(secondsUntil(s) > 0, "taken after the first one's start");

        StoreLock other;
        QVERIFY(other.lock());
        QVERIFY(waitFor([&] { return secondsUntil(secondStart) < -5; }, 60000));
        ::kill(pid_t(old.pid()), SIGKILL);
        QVERIFY(old.waitForExit(10000));
        QVERIFY(other.release());
        const QStringList written = filesOnDisk();
        QCOMPARE(written.size(), 2);
        // The writer's names of the day: the first made is the first recording's.
        const QString firstFile = written.at(0);
        const QString secondFile = written.at(1);
        QCOMPARE(secondFile, FreeFileName::nameAt(firstFile, 1));
        // The user's own file under the writer's name, written in the second one's time.
        const QString users = FreeFileName::nameAt(firstFile, 5);
        {
            QFile f(users);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(64000, '\x55')) == 64000);
        }
        // The first one's end passed meanwhile: it is judged, the second recorded on.
        if (overlapping)
            QVERIFY(waitFor([&] { return secondsUntil(firstEnd) < -2; }, 30000));

        Program next({QStringLiteral("daemon")});
        takeOver(next, r2);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitFor([&] { return statusOf(r1) != 1 && statusOf(r2) != 1; }, 60000));
        QCOMPARE(fileRows(r1), QStringList{firstFile});
        QCOMPARE(statusOf(r1), overlapping ? -3 : 2);
        QCOMPARE(statusOf(r2), -3);
        const QStringList second = fileRows(r2);
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.at(0), secondFile);
        QVERIFY(second.at(1) != users && QFileInfo::exists(second.at(1)));
        QCOMPARE(fileIndexes(r2), (QList<int>{1, 2}));
        // Every file the recorders made has its one row; the user's file none.
        QStringList named = fileRows(r1) + second;
        named.sort();
        QStringList made = filesOnDisk();
        made.removeAll(users);
        QCOMPARE(named, made);
        const QString log = logTexts().join('\n');
        QVERIFY(!log.contains(users));
        if (journal) {
            QVERIFY(log.contains(
                QStringLiteral("aufnahme %1: Datei 1 (%2) aus dem Journal nachgetragen").arg(r2, secondFile)));
            QVERIFY(!log.contains(QStringLiteral("Datei ohne Eintrag uebernommen")));
        } else {
            QVERIFY(log.contains(QStringLiteral("Journal nicht schreibbar: ") + RecordingJournal::filePath()));
            QVERIFY(logShows(QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(r2) + secondFile));
            QVERIFY(
                !log.contains(QStringLiteral("aufnahme %1: Datei ohne Eintrag uebernommen: ").arg(r1) + secondFile));
            QVERIFY(QDir(RecordingJournal::filePath()).removeRecursively());
        }
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(next.waitForExit(30000));
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderhandover)
#include "tst_recorderhandover.moc"
