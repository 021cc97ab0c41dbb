// The built program as a black box, with no display: the roles from the command line, the
// recorder's presence socket and log, one recorder per user, planned recordings carried out
// start to end (also with the store locked by another process), a clean early end on a byte or
// SIGTERM during a WAV recording, another user's data ignored, and the window's hand-off and
// recorder start.
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/settingsBase.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "support/AudioTools.h"
#include "support/OtherUser.h"
#include "support/RecorderProcess.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <functional>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace RecorderTest;

namespace {
// A window start: the same, but with the offscreen platform its window needs.
QProcessEnvironment windowEnvironment()
{
    QProcessEnvironment env = recorderEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// A field of /proc/<pid>/stat counted after the name in brackets: 3 the session, 4 the terminal.
qint64 statField(qint64 pid, int field)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(field).toLongLong();
}

QByteArray procCmdline(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct WavCheck
{
    bool ok = false;
    QString why;
    qint64 dataBytes = 0;
};

// A finished WAV: RIFF and data sizes agree with the file, float stereo at 44100 Hz.
WavCheck checkWav(const QString& path)
{
    WavCheck r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.why = QStringLiteral("cannot open ") + path;
        return r;
    }
    const QByteArray b = f.readAll();
    if (b.size() < 44 || b.left(4) != "RIFF" || b.mid(8, 4) != "WAVE") {
        r.why = QStringLiteral("no RIFF/WAVE header");
        return r;
    }
    if (qFromLittleEndian<quint32>(b.constData() + 4) != quint32(b.size() - 8)) {
        r.why = QStringLiteral("RIFF size %1 for a file of %2")
                    .arg(qFromLittleEndian<quint32>(b.constData() + 4))
                    .arg(b.size());
        return r;
    }
    int pos = 12;
    bool fmtOk = false;
    while (pos + 8 <= b.size()) {
        const QByteArray id = b.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(b.constData() + pos + 4);
        if (id == "fmt ") {
            const quint16 format = qFromLittleEndian<quint16>(b.constData() + pos + 8);
            const quint16 channels = qFromLittleEndian<quint16>(b.constData() + pos + 10);
            const quint32 rate = qFromLittleEndian<quint32>(b.constData() + pos + 12);
            fmtOk = (format == 3 || format == 0xFFFE) && channels == 2 && rate == 44100;
        } else if (id == "data") {
            if (qint64(pos) + 8 + size != b.size()) {
                r.why = QStringLiteral("data size %1 ends at %2, the file at %3")
                            .arg(size)
                            .arg(pos + 8 + size)
                            .arg(b.size());
                return r;
            }
            r.dataBytes = size;
            r.ok = fmtOk && size % 8 == 0;
            if (!r.ok)
                r.why = QStringLiteral("format chunk or frame alignment wrong");
            return r;
        }
        pos += 8 + int(size) + int(size & 1);
    }
    r.why = QStringLiteral("no data chunk");
    return r;
}
}

class tst_recorderprocess : public QObject
{
    Q_OBJECT

    QString m_recordings;

    void freshStore()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
        QDir(m_recordings).removeRecursively();
        QDir().mkpath(m_recordings);
        settingsBase::setRecordingFolder(m_recordings);
    }

    // Quits the recorder of this user with one byte and waits for it to end.
    void quitRecorder(Program& recorder)
    {
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(recorder.waitForExit(15000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TestEnv::programPath()).isExecutable(),
                 qPrintable(TestEnv::programPath() + " is not built"));
        m_recordings = TestEnv::home() + QStringLiteral("/Aufnahmen");
    }
    void init() { freshStore(); }
    // A recorder left by a failed test (the window's is not a child of the test) is ended.
    void cleanup()
    {
        if (RecorderLauncher::recorderAnswers(200))
            sendTo(PlayerDaemon::presenceSocketPath(), "x");
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Start and stop log lines, the own probe, a connection without data, one byte to quit.
    void presenceSocket()
    {
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(recorder.process().waitForStarted(5000));
        const QString pid = QString::number(recorder.pid());
        QVERIFY2(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 10000),
                 qPrintable(logTexts().join('\n')));
        QVERIFY(waitFor([] { return logHas(QStringLiteral("externCall new connection 3")); }, 5000));
        const QStringList texts = logTexts();
        QCOMPARE(texts.value(0), QStringLiteral("kalvoro.exe as daemon started - ") + pid);
        QVERIFY(texts.indexOf(QStringLiteral("start listening to kalvoro-Zurovo4DaemonHalvana"))
                < texts.indexOf(QStringLiteral("daemon found")));
        // Entries: ISO local time, one blank, the text, then LF CR.
        QFile raw(PlayerDaemonBase::logFilePath());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d kalvoro.exe as daemon started - \\d+\n\r"))
                .match(QString::fromUtf8(bytes))
                .hasMatch());

        // The socket file is this user's only.
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(PlayerDaemon::presenceSocketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(int(st.st_mode & 077), 0);

        // Connecting and closing without a byte leaves it running.
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), QByteArray()));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), QByteArray()));
        QTest::qWait(1000);
        QVERIFY(recorder.running());
        QVERIFY(logTexts().count(QStringLiteral("externCall new connection 3")) >= 3);

        // One byte ends it, with its end line.
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "t"));
        QVERIFY(recorder.waitForExit(10000));
        QCOMPARE(recorder.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.process().exitCode(), 0);
        QCOMPARE(logTexts().constLast(), QStringLiteral("kalvoro.exe as daemon terminated - ") + pid);
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
    }

    // A socket file left behind by a recorder that died does not stop the next one.
    void staleSocketFile()
    {
        QFile stale(PlayerDaemon::presenceSocketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitForListening(10000));
        // The line follows the listen call: a loaded machine may answer before it is written.
        QVERIFY(
            waitFor([] { return logHas(QStringLiteral("start listening to kalvoro-Zurovo4DaemonHalvana")); }, 5000));
        quitRecorder(recorder);
    }

    // "daemon" anywhere makes a recorder, without trying the hand-off; "Daemon" is a window
    // start whose argument goes to the running window.
    void roles()
    {
        QLocalServer window;
        window.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(window.listen(Places::socketPath(Places::GuiSocketName)));

        {
            Program recorder({QStringLiteral("x"), QStringLiteral("daemon")});
            QVERIFY(recorder.process().waitForStarted(5000));
            const QString pid = QString::number(recorder.pid());
            QVERIFY(waitForListening(10000));
            QVERIFY(logHas(QStringLiteral("kalvoro.exe as daemon started - ") + pid));
            QVERIFY(!window.hasPendingConnections());
            QVERIFY(!window.waitForNewConnection(300));
            quitRecorder(recorder);
        }

        Program second({QStringLiteral("Daemon")});
        QVERIFY(window.waitForNewConnection(10000));
        QLocalSocket* peer = window.nextPendingConnection();
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        peer->waitForReadyRead(1000);
        QCOMPARE(peer->readAll(), QByteArray("Daemon"));
        QVERIFY(!logHas(QStringLiteral("kalvoro.exe as daemon started - ") + QString::number(second.pid())));
    }

    // A second start of the window gives exactly the bytes of its first argument to the
    // running window and ends with 0.
    void handOff_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("link") << QStringLiteral("dazivid:\\channelid\\4701");
        QTest::newRow("umlauts and blanks") << QStringLiteral("dazivid:\\timer\\Nachrichten für Köln\\4701");
    }
    void handOff()
    {
        QFETCH(QString, first);
        QLocalServer window;
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(window.listen(Places::socketPath(Places::GuiSocketName)));
        Program start({first, QStringLiteral("zweites Argument")});
        QVERIFY(window.waitForNewConnection(10000));
        QLocalSocket* peer = window.nextPendingConnection();
        QVERIFY(start.waitForExit(10000));
        QCOMPARE(start.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.process().exitCode(), 0);
        QByteArray got;
        waitFor(
            [&] {
                got += peer->readAll();
                return peer->state() != QLocalSocket::ConnectedState;
            },
            3000);
        got += peer->readAll();
        QCOMPARE(got, first.toLocal8Bit());
    }

    // The lock lives in the data folder: a runtime folder emptied while the recorder runs (by
    // logind or a tmp cleaner) lets no second recorder in.
    void secondRecorderAfterRuntimeFolderEmptied()
    {
        Program first({QStringLiteral("daemon")});
        QVERIFY(waitForListening(10000));
        const QString runtime = Places::runtimeFolder();
        QDir dir(runtime);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QVERIFY(dir.remove(name));
        QVERIFY(dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        Program second({QStringLiteral("daemon")});
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(logHas(
            QStringLiteral("another recorder is running (pid %1), exiting - %2").arg(first.pid()).arg(second.pid())));
        QVERIFY(first.running());
        ::kill(pid_t(first.pid()), SIGTERM);
        QVERIFY(first.waitForExit(15000));
    }

    // With no recorder answering, the window starts its own program with "daemon".
    void windowStartsRecorder()
    {
        QLocalServer::removeServer(Places::socketPath(Places::GuiSocketName));
        QVERIFY(!RecorderLauncher::recorderAnswers(300));
        Program window(QStringList{}, windowEnvironment());
        QVERIFY(waitForListening(15000));
        qint64 recorderPid = 0;
        for (const QString& text : logTexts()) {
            if (text.startsWith(QStringLiteral("kalvoro.exe as daemon started - ")))
                recorderPid = text.section(QLatin1Char(' '), -1).toLongLong();
        }
        QVERIFY(recorderPid > 0);
        QVERIFY(recorderPid != window.pid());
        QCOMPARE(procCmdline(recorderPid), QFile::encodeName(QFileInfo(TestEnv::programPath()).canonicalFilePath())
                                               + QByteArray("\0daemon\0", 8));
        QVERIFY(window.running());
        // A session of its own, with no terminal: closing the window's terminal does not reach it.
        QVERIFY(statField(recorderPid, 3) > 0);
        QVERIFY(statField(recorderPid, 3) != statField(window.pid(), 3));
        QVERIFY(statField(recorderPid, 3) != statField(QCoreApplication::applicationPid(), 3));
        QCOMPARE(statField(recorderPid, 4), 0);
        window.process().kill();
        QVERIFY(window.waitForExit(5000));
        // The recorder outlives the window.
        QVERIFY(RecorderLauncher::recorderAnswers(1000));
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(waitFor([&] { return !processAlive(recorderPid); }, 15000));
    }

    // Due rows start one per pass, earliest first; rows whose end has passed end with -4.
    void pastRecordingsOnePerPass()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString b = addRecording("-1", now.addSecs(-7200), now.addSecs(-3600), "B");
        const QString a = addRecording("-1", now.addSecs(-9000), now.addSecs(-3600), "A");
        const QString c = addRecording("-1", now.addSecs(-3700), now.addSecs(-3600), "C");
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitFor([&] { return column(c, "status").toInt() == -4; }, 25000));
        for (const QString& id : {a, b, c})
            QCOMPARE(column(id, "status").toInt(), -4);

        QList<QDateTime> times;
        QStringList order;
        for (const QString& line : logEntries()) {
            const QString text = line.section(QLatin1Char(' '), 1);
            if (text.startsWith(QStringLiteral("aufnahme starten..."))) {
                order << text.mid(19);
                times << QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODate);
            }
        }
        QCOMPARE(order, (QStringList{a, b, c}));
        // Five seconds between passes (the stamps have whole seconds).
        QVERIFY(times.at(0).secsTo(times.at(1)) >= 4);
        QVERIFY(times.at(1).secsTo(times.at(2)) >= 4);
        quitRecorder(recorder);
    }

    // End to end: a recording of a stream 20 s ahead, carried out by a recorder with no
    // display from its start to its end into the recording folder; a second recorder started
    // meanwhile ends at once.
    void plannedRecordingEndToEnd()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));

        const QDateTime start = QDateTime::currentDateTime().addSecs(20);
        const QDateTime end = start.addSecs(5);
        const QString id = addRecording(channel, start, end, QStringLiteral("Ende zu Ende"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 1; }, 10000));

        Program second({QStringLiteral("daemon")});
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QVERIFY(logHas(QStringLiteral("another recorder is running (pid %1), exiting - %2")
                           .arg(recorder.pid())
                           .arg(second.pid())));
        QVERIFY(recorder.running());

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 45000));
        const QStringList files = fileRows(id);
        QCOMPARE(files.size(), 1);
        QCOMPARE(QFileInfo(files.at(0)).absolutePath(), QFileInfo(m_recordings).absoluteFilePath());
        QCOMPARE(QFileInfo(files.at(0)).fileName(),
                 start.toString("yyyy-MM-dd") + QStringLiteral(" - Ende zu Ende.mp3"));
        // The stream's 128 kbit/s as whole frames: about the five seconds from start to end
        // (the recording is checked once a second at either end).
        const double seconds = QFileInfo(files.at(0)).size() / 16000.0;
        QVERIFY2(seconds > 3.5 && seconds < 7.5, qPrintable(QString::number(seconds)));
        QVERIFY(logHas(QStringLiteral("aufnahme starten...") + id));
        quitRecorder(recorder);
    }

    // A byte on the socket, SIGTERM or SIGHUP while a WAV recording runs: the file is finished (its
    // sizes patched) and playable, the row gets -3 (it did not run to its end) and keeps its
    // planned end. With the store locked by another process at the quit, the recorder waits for
    // it and writes the row once the lock is gone.
    void quitDuringWavRecording_data()
    {
        QTest::addColumn<int>("signalNumber"); // 0: a byte on the socket
        QTest::addColumn<bool>("storeLocked");
        QTest::newRow("byte on the socket") << 0 << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        // The terminal it was started from closed: the same clean end.
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("byte on the socket, store locked") << 0 << true;
    }
    void quitDuringWavRecording()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, storeLocked);
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("WAV"));

        const QDateTime plannedEnd = QDateTime::currentDateTime().addSecs(120);
        const QString id =
            addRecording(channel, QDateTime::currentDateTime().addSecs(-2), plannedEnd, QStringLiteral("Abgebrochen"));
        Program recorder({QStringLiteral("daemon")});
        QString file;
        QVERIFY(waitFor(
            [&] {
                file = fileRows(id).value(0);
                return !file.isEmpty() && QFileInfo(file).size() > 2 * 352800;
            },
            30000));

        StoreLock other;
        if (storeLocked)
            QVERIFY(other.lock());
        if (signalNumber)
            ::kill(pid_t(recorder.pid()), signalNumber);
        else
            QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "q"));
        if (storeLocked) {
            // The file is finished at once; the row waits for the store, and so does the recorder.
            QVERIFY(waitFor([&] { return checkWav(file).ok; }, 10000));
            QVERIFY(!recorder.waitForExit(3000));
            QCOMPARE(column(id, "status").toInt(), 1);
            QVERIFY(other.release());
        }
        QVERIFY(recorder.waitForExit(15000));
        QCOMPARE(recorder.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.process().exitCode(), 0);

        QCOMPARE(column(id, "status").toInt(), -3);
        QCOMPARE(column(id, "endTime").toString(), plannedEnd.toString(kFormat));
        const WavCheck wav = checkWav(file);
        QVERIFY2(wav.ok, qPrintable(wav.why));
        QVERIFY(wav.dataBytes >= 2 * 352800);
        const QMap<QString, QString> probe = AudioTools::probe(file);
        QCOMPARE(probe.value(QStringLiteral("codec_name")), QStringLiteral("pcm_f32le"));
        QVERIFY2(probe.value(QStringLiteral("duration")).toDouble() >= 2.0,
                 qPrintable(probe.value(QStringLiteral("duration"))));
        QVERIFY(logHas(QStringLiteral("aufnahme beendet...") + id));
    }

    // Another process holds the store locked longer than its busy timeout (5 s) from before a
    // planned recording is due until after two passes of the due loop: the row still says
    // "planned", yet the recorder starts it once, into one file, and once the lock is gone the
    // row gets that file and, at the end, "finished".
    void storeLockedAcrossStart()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        Program recorder({QStringLiteral("daemon")});
        QVERIFY(waitFor([] { return logHas(QStringLiteral("daemon found")); }, 15000));

        const QDateTime start = QDateTime::currentDateTime().addSecs(2);
        const QDateTime end = start.addSecs(20);
        StoreLock other;
        const QString id = addRecording(channel, start, end, QStringLiteral("Gesperrt"));
        QVERIFY(other.lock());
        // Eleven seconds of audio: the loop has passed at least twice since it took the row up.
        QString file;
        QVERIFY(waitFor(
            [&] {
                const QStringList files = QDir(m_recordings).entryList(QDir::Files);
                file = files.size() == 1 ? m_recordings + QLatin1Char('/') + files.at(0) : QString();
                return !file.isEmpty() && QFileInfo(file).size() >= 11 * 16000;
            },
            30000));
        QCOMPARE(column(id, "status").toInt(), 0);
        QVERIFY(fileRows(id).isEmpty());
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);
        QVERIFY(other.release());

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 20000));
        QCOMPARE(fileRows(id), QStringList{file});
        QCOMPARE(QDir(m_recordings).entryList(QDir::Files).size(), 1);
        QCOMPARE(logTexts().count(QStringLiteral("aufnahme starten...") + id), 1);
        QCOMPARE(column(id, "endTime").toString(), end.toString(kFormat));
        quitRecorder(recorder);
    }

    // The stream-test marker beside the program is the window's switch only: a recorder that
    // plays a station for a planned recording sends no stream-test report.
    void recorderIgnoresStreamTestMarker()
    {
        const QByteArray savedPortal = qgetenv("HALVANA_PORTAL_URL");
        struct RestorePortal
        {
            QByteArray url;
            ~RestorePortal() { qputenv("HALVANA_PORTAL_URL", url); }
        } restorePortal{savedPortal};
        TestServer portal(QStringLiteral("portal_sim.py"));
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString channel = addStreamStation(stream);
        QVERIFY(!channel.isEmpty());
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));

        // A copy of the program in a folder of its own, with the marker beside it.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("halvanaRecorder"));
        QVERIFY(QFile::copy(TestEnv::programPath(), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
        QFile marker(folder.filePath(QStringLiteral("streamchecker.txt")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();

        // Due already and long enough to outlast the start of a fresh recorder on a loaded machine
        // (a window that had passed before its first look was never recorded).
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(channel, now.addSecs(-1), now.addSecs(15), QStringLiteral("Markiert"));
        Program running(program, {QStringLiteral("daemon")}, recorderEnvironment());
        QProcess& recorder = running.process();
        QVERIFY(recorder.state() != QProcess::NotRunning);

        QVERIFY(waitFor([&] { return column(id, "status").toInt() == 2; }, 60000));
        QCOMPARE(fileRows(id).size(), 1);
        QVERIFY(sendTo(PlayerDaemon::presenceSocketPath(), "x"));
        QVERIFY(recorder.waitForFinished(15000));
        const QJsonArray reports =
            QJsonDocument::fromJson(portal.get(QStringLiteral("/_sim/requests?path=/interfaces/scanner_interface")))
                .array();
        QCOMPARE(reports.size(), 0);
    }

    // Another user's recorder: root passes the folder's permissions and reaches the socket,
    // but its byte must not stop the recorder; only the peer check can tell.
    void otherUsersDataIgnored()
    {
        OtherUser other(QStringLiteral("hvpeer"));
        if (!other.isValid())
            QSKIP(qPrintable(other.error()));
        // The user's own home and runtime folder, and a copy of the program it may run.
        const QString home = other.home();
        const QString runtime = other.runtime();
        const QString program = other.copyProgram(TestEnv::programPath());
        QVERIFY(!program.isEmpty());
        const QString uid = other.uid();

        Program running(other.launcher(), other.launcherArguments(program, {"daemon"}),
                        other.environment(recorderEnvironment()));
        QProcess& recorder = running.process();
        QVERIFY(recorder.state() != QProcess::NotRunning);

        const QString socket = runtime + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana");
        const QString log = home + QStringLiteral("/.local/share/kalvoro-Player/interfaceOut/daemon.log");
        auto logOf = [&] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY2(waitFor([&] { return logOf().contains(QStringLiteral("daemon found")); }, 15000), qPrintable(logOf()));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &st), 0);
        QCOMPARE(qint64(st.st_uid), uid.toLongLong());

        // Root reaches the socket and writes; the recorder refuses the peer and goes on.
        QVERIFY(sendTo(socket, "terminate"));
        QVERIFY(waitFor([&] { return logOf().contains(QStringLiteral("externCall refused, peer of user 0")); }, 5000));
        QTest::qWait(1500);
        QCOMPARE(recorder.state(), QProcess::Running);
        QVERIFY(!logOf().contains(QStringLiteral("daemon terminated")));

        // Its own user still ends it: SIGTERM from the owner's side.
        ::kill(pid_t(recorder.processId()), SIGTERM);
        QVERIFY(recorder.waitForFinished(15000));
        QVERIFY(waitFor([&] { return logOf().contains(QStringLiteral("daemon terminated")); }, 5000));
    }
};

HALVANA_TEST_MAIN_CORE(tst_recorderprocess)
#include "tst_recorderprocess.moc"
