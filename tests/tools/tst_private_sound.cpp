/*
 * Plays a fixture with paplay through the private PulseAudio daemon, records the sink's monitor
 * and compares pitch, level and length with the file. initTestCase() loads the samples that
 * checkTone() measures against and creates the sink when the daemon is ready. The measuring
 * functions are also tried on a computed signal, which needs no daemon. The last test runs a
 * second daemon at the default socket and records both servers during one playback: the tone must
 * appear on the first and silence on the second.
 */
#include "support/SinkMonitor.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <memory>

namespace {
const QString kWav = QStringLiteral("sine440_f32_stereo_44100.wav");

// Returns stdout followed by stderr, ready to serve as failure text. The exit code is -1 when the
// program could not start, crashed or ran out of time, so 0 means it ended by itself with success.
QString runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, int* exitCode,
                int timeoutMs = 20000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool done = p.waitForFinished(timeoutMs);
    if (!done)
        p.kill(), p.waitForFinished(2000);
    *exitCode = done && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// A stand-in for the user's own sound server: a daemon listening where a client finds the user's
// server when PULSE_SERVER is not set ($XDG_RUNTIME_DIR/pulse/native), with a sink "user_speakers".
class UserDaemon
{
public:
    // Runs also when a failed QVERIFY2 leaves the test early. The daemon is ended here in the
    // body, before the members go, so its folder m_dir is deleted after it has stopped.
    ~UserDaemon()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(3000)) {
                m_proc.kill();
                m_proc.waitForFinished(3000);
            }
        }
    }

    bool start(QString* error)
    {
        // TestEnv::setUp() has set this to a folder in the temporary HOME, so the socket does not
        // land in the real session's runtime folder.
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        QDir(runtime).mkpath(QStringLiteral("pulse"));
        m_socket = runtime + QStringLiteral("/pulse/native");
        const QString d = m_dir.path();
        for (const char* sub : {"home/.config/pulse", "rt", "state"})
            QDir(d).mkpath(QString::fromLatin1(sub));
        QFile pa(d + QStringLiteral("/user.pa"));
        if (!pa.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write %1").arg(pa.fileName());
            return false;
        }
        // The null sink plays to no hardware but still has a monitor source,
        // user_speakers.monitor, which the test records. Anonymous access is needed because this
        // daemon has a HOME of its own and so shares no cookie with the clients.
        pa.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=user_speakers format=float32le "
                                "rate=44100 channels=2\n"
                                "set-default-sink user_speakers\n")
                     .arg(m_socket)
                     .toLocal8Bit());
        // Closing flushes the script to disk before the daemon reads it.
        pa.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display either: the daemon would start a D-Bus session of its own (scripts/pulse-private.sh).
        for (const char* name :
             {"PULSE_SERVER", "PULSE_SINK", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // Own home, runtime and state folders keep this daemon's files apart from those of the
        // private one running beside it.
        env.insert(QStringLiteral("HOME"), d + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), d + QStringLiteral("/home/.config"));
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), d + QStringLiteral("/rt"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), d + QStringLiteral("/state"));
        m_proc.setProcessEnvironment(env);
        // Merged, so that the readAll() in the error text below includes what the daemon wrote to
        // stderr.
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        // With -n the default script is skipped and user.pa alone sets up the modules. Staying in
        // the foreground keeps the daemon a child that m_proc can end, and an idle time of -1
        // stops it from exiting while no client is connected.
        m_proc.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disable-shm=true"), QStringLiteral("--realtime=false"),
                      QStringLiteral("--high-priority=false"), QStringLiteral("-F"), pa.fileName()});
        if (!m_proc.waitForStarted(5000)) {
            *error = QStringLiteral("cannot start pulseaudio: %1").arg(m_proc.errorString());
            return false;
        }
        // A started process does not yet listen, so pactl asks until it gets an answer. The probe
        // names the socket itself, since PULSE_SERVER in this process points to the private
        // daemon.
        QProcessEnvironment probe = QProcessEnvironment::systemEnvironment();
        probe.insert(QStringLiteral("PULSE_SERVER"), server());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            int code = -1;
            runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, probe, &code, 3000);
            if (code == 0)
                return true;
            if (m_proc.state() == QProcess::NotRunning)
                break;
            QThread::msleep(100);
        }
        *error = QStringLiteral("the stand-in user daemon did not come up: %1")
                     .arg(QString::fromLocal8Bit(m_proc.readAll()));
        return false;
    }

    QString socket() const { return m_socket; }
    QString server() const { return QStringLiteral("unix:") + m_socket; }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_socket;
};
}

class tst_private_sound : public QObject
{
    Q_OBJECT

private:
    // Stays null when the private daemon is not ready; both playback tests call
    // HALVANA_REQUIRE_PRIVATE_PULSE() first.
    std::unique_ptr<SinkMonitor::OwnSink> m_sink;
    // Interleaved samples: stereo frame i is at 2 * i and 2 * i + 1, so the number of frames is
    // the size divided by the channels.
    QVector<float> m_wav;
    int m_wavRate = 0;
    int m_wavChannels = 0;

    // Plays the fixture with paplay (this process's environment) and returns its exit code.
    int playFixture(QString* output)
    {
        int code = -1;
        *output = runTool(QStringLiteral("paplay"), {TestEnv::fixture(kWav)}, QProcessEnvironment::systemEnvironment(),
                          &code);
        return code;
    }

    // A failed check returns from this function but not from its caller, whose next lines still
    // run although the test already counts as failed.
    void checkTone(const SinkMonitor& mon)
    {
        const int first = mon.firstSoundFrame();
        const int last = mon.lastSoundFrame();
        QVERIFY2(first >= 0, "the monitor recorded only silence");
        // Both ends are inclusive, hence the + 1. Lengths are compared in seconds because the
        // monitor and the file may have different rates.
        const double played = double(last - first + 1) / SinkMonitor::kRate;
        const double expected = double(m_wav.size() / m_wavChannels) / m_wavRate;
        QVERIFY2(std::fabs(played - expected) <= std::max(0.05 * expected, 0.3),
                 qPrintable(QStringLiteral("played %1 s of a %2 s file").arg(played).arg(expected)));
        // Measure inside the tone, away from its edges.
        const int from = first + SinkMonitor::kRate / 10;
        const int to = last - SinkMonitor::kRate / 10;
        for (int ch = 0; ch < 2; ++ch) {
            // A file played at the wrong rate shows here: 44100 Hz samples taken as 48000 Hz would
            // give about 479 Hz. The second measure must then pick 440 among its neighbours and
            // multiples.
            const double hz = mon.zeroCrossingFrequency(ch, from, to);
            QVERIFY2(std::fabs(hz - 440.0) < 2.0, qPrintable(QStringLiteral("channel %1: %2 Hz").arg(ch).arg(hz)));
            QCOMPARE(mon.dominantFrequency(ch, {220, 330, 440, 550, 660, 880, 1000}, from, to), 440.0);
            // The RMS of a steady tone does not depend on the stretch measured, so the whole file
            // can be compared with the inner part of the recording. Half the amplitude would
            // already be 6 dB off.
            const double want = SinkMonitor::toDb(SinkMonitor::rms(m_wav, m_wavChannels, ch));
            const double got = mon.rmsDb(ch, from, to);
            QVERIFY2(
                std::fabs(got - want) < 0.5,
                qPrintable(QStringLiteral("channel %1: %2 dBFS, the file has %3 dBFS").arg(ch).arg(got).arg(want)));
        }
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(SinkMonitor::readWav(TestEnv::fixture(kWav), &m_wav, &m_wavRate, &m_wavChannels, &error),
                 qPrintable(error));
        QCOMPARE(m_wavRate, 44100);
        QCOMPARE(m_wavChannels, 2);
        // No daemon is no failure here, as the test on the computed signal can run without one.
        if (SinkMonitor::privateDaemonReady()) {
            m_sink.reset(new SinkMonitor::OwnSink);
            QVERIFY2(m_sink->ok(), qPrintable(m_sink->errorText()));
        }
    }

    void cleanupTestCase() { m_sink.reset(); }

    // The measures themselves, on a synthetic buffer: a 1 kHz tone at -6 dBFS on the left, silence
    // on the right, starting after 0.25 s.
    void analysisOfKnownSignal()
    {
        // One second of stereo: kRate frames of two floats, the left channel at the even places.
        QVector<float> s(SinkMonitor::kRate * 2, 0.0f);
        const int start = SinkMonitor::kRate / 4;
        // The phase of 0.3 makes the first sample about 0.15 instead of 0; starting at a zero, the
        // tone would be found a frame later than start.
        for (int i = start; i < SinkMonitor::kRate; ++i)
            s[2 * i] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * (i - start) / SinkMonitor::kRate + 0.3));
        QCOMPARE(SinkMonitor::firstSoundFrame(s, 2), start);
        // A sine's RMS is its amplitude divided by the root of 2: 0.5 gives about 0.354, or -9 dB.
        // Measuring begins at start because the silence before it would lower the result.
        QVERIFY(std::fabs(SinkMonitor::toDb(SinkMonitor::rms(s, 2, 0, start)) - SinkMonitor::toDb(0.5 / std::sqrt(2.0)))
                < 0.05);
        QCOMPARE(SinkMonitor::rms(s, 2, 1), 0.0);
        QVERIFY(std::fabs(SinkMonitor::zeroCrossingFrequency(s, 2, SinkMonitor::kRate, 0) - 1000.0) < 0.5);
        QCOMPARE(SinkMonitor::dominantFrequency(s, 2, SinkMonitor::kRate, 0, {440, 900, 1000, 1100}), 1000.0);
        // Two frames of slack, since a sample near a zero crossing may count as silence.
        QVERIFY(SinkMonitor::lastSoundFrame(s, 2) >= SinkMonitor::kRate - 2);
    }

    // A fixture played with paplay through the private daemon comes back from the sink's monitor
    // at the right pitch, level and length.
    void playsFixtureAndReadsItBack()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        SinkMonitor mon;
        // The recorder's default device must be this test's own sink, or the checks would measure
        // something else.
        QCOMPARE(mon.device(), m_sink->monitor());
        // Recording begins before paplay does, so the start of the tone is not lost.
        QVERIFY2(mon.start(), qPrintable(mon.errorText()));
        QString out;
        QVERIFY2(playFixture(&out) == 0, qPrintable(out));
        // Gives the end of the tone, still in the server's buffers, time to reach the monitor.
        QThread::msleep(300);
        mon.stop();
        QVERIFY2(mon.errorText().isEmpty(), qPrintable(mon.errorText()));
        checkTone(mon);
    }

    // With a user's own server running where clients look for it by default, the tests still reach
    // only the private daemon, and the user's server plays nothing.
    void usesPrivateServerEvenWhenUserServerRuns()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        const QString server = QString::fromLocal8Bit(qgetenv("PULSE_SERVER"));
        QVERIFY2(server.startsWith(QStringLiteral("unix:")), qPrintable(server));
        const QString pulseDir = QString::fromLocal8Bit(qgetenv("HALVANA_PULSE_DIR"));
        QVERIFY(!pulseDir.isEmpty());
        QVERIFY2(server.startsWith(QStringLiteral("unix:") + pulseDir + QStringLiteral("/runtime/")),
                 qPrintable(server));

        int code = -1;
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString info = runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, env, &code);
        QCOMPARE(code, 0);
        QVERIFY2(info.contains(server.mid(5)), qPrintable(info)); // the socket path
        // The line break in the pattern ends the name, so a sink called halvana_test2 would not
        // match.
        QVERIFY2(info.contains(QStringLiteral("Default Sink: halvana_test\n")), qPrintable(info));

        UserDaemon user;
        QString error;
        QVERIFY2(user.start(&error), qPrintable(error));
        QVERIFY(!server.contains(user.socket()));
        // Without PULSE_SERVER a client would land on the user's server: it really stands in for it.
        QProcessEnvironment bare = env;
        // PULSE_SINK goes too, as it names a sink for the private daemon and not for this one.
        bare.remove(QStringLiteral("PULSE_SERVER"));
        bare.remove(QStringLiteral("PULSE_SINK"));
        const QString userInfo = runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, bare, &code);
        QCOMPARE(code, 0);
        QVERIFY2(userInfo.contains(QStringLiteral("Default Sink: user_speakers\n")), qPrintable(userInfo));

        SinkMonitor mine;
        // Named by device and address, because the environment leads to the private daemon. Both
        // recorders run before the playback starts, so they cover the same sound.
        SinkMonitor theirs(QStringLiteral("user_speakers.monitor"), user.server());
        QVERIFY2(mine.start(), qPrintable(mine.errorText()));
        QVERIFY2(theirs.start(), qPrintable(theirs.errorText()));
        QString out;
        QVERIFY2(playFixture(&out) == 0, qPrintable(out));
        QThread::msleep(300);
        mine.stop();
        theirs.stop();
        checkTone(mine);
        // An empty recording would also contain no sound, so the length first proves that this
        // monitor delivered data.
        QVERIFY2(theirs.seconds() > 3.0, "the user's monitor was recorded");
        // -1 means that no frame was louder than the threshold of 0.0001, which is -80 dBFS.
        QCOMPARE(theirs.firstSoundFrame(0.0001), -1);
    }
};

HALVANA_TEST_MAIN_CORE(tst_private_sound)
#include "tst_private_sound.moc"
