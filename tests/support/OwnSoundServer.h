#pragma once
// A private PulseAudio daemon for one test, started by the test bed's script, for tests that
// kill their server and so must not share the suite's.
#include "support/TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <signal.h>

// In a test with a daemon of its own: skips without the pulseaudio program, fails instead when the
// environment variable CI is set (sound tests must run in CI).
#define HALVANA_REQUIRE_PULSEAUDIO_PROGRAM()                          \
    do {                                                              \
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) { \
            if (qEnvironmentVariableIsSet("CI"))                      \
                QFAIL("CI must run the sound tests: no pulseaudio");  \
            QSKIP("no pulseaudio program");                           \
        }                                                             \
    } while (0)

class OwnSoundServer
{
public:
    ~OwnSoundServer()
    {
        kill();
        keepAwake.kill();
        keepAwake.waitForFinished(2000);
        for (QProcess* h : {&holder, &restartedHolder}) {
            h->kill();
            h->waitForFinished(2000);
        }
        if (dir.startsWith(QLatin1String("/tmp/halvana-pulse-")))
            QDir(dir).removeRecursively();
    }

    // Starts the daemon and points this process at it (PULSE_SERVER); false when it did not start.
    // Without keepAwakeListener the test's own recording keeps the sink awake (a listener that asks
    // for 20 ms would make the sink read in small steps and hide a player's dropouts).
    bool start(bool keepAwakeListener = true)
    {
        if (!launch(holder))
            return false;
        if (!keepAwakeListener)
            return true;
        // An idle null sink sleeps up to two seconds before it consumes a new stream; a recording
        // of its monitor keeps it running in small blocks. It records in the sink's own format (a
        // recording in another one could have the server switch an idle sink to it) and is running
        // before the first test.
        const QByteArray format = qEnvironmentVariableIsSet("HALVANA_PULSE_FORMAT") ? qgetenv("HALVANA_PULSE_FORMAT")
                                                                                    : QByteArrayLiteral("float32le");
        keepAwake.setStandardOutputFile(QProcess::nullDevice());
        return startStream(keepAwake, "parec",
                           {"--device=halvana_test.monitor", "--format=" + QString::fromLatin1(format), "--rate=44100",
                            "--channels=2", "--latency-msec=20", "--raw"});
    }

    // Starts a pacat/parec client and returns once the server has made its stream (false when it
    // did not). Its progress lines on stderr are dropped as they come.
    static bool startStream(QProcess& client, const QString& program, QStringList args)
    {
        args.prepend(QStringLiteral("--verbose"));
        client.setReadChannel(QProcess::StandardError);
        client.start(program, args);
        QByteArray said;
        while (!said.contains("Stream successfully created")) {
            if (!client.waitForReadyRead(10000))
                return false;
            said += client.readAllStandardError();
        }
        QObject::connect(&client, &QProcess::readyReadStandardError, &client,
                         [&client] { client.readAllStandardError(); });
        return true;
    }

    // The whole server stands still for ms (every thread stopped), as on a machine that does not
    // schedule it, then goes on.
    bool freeze(int ms)
    {
        if (pid <= 0 || ::kill(pid_t(pid), SIGSTOP) != 0)
            return false;
        QThread::msleep(ulong(ms));
        return ::kill(pid_t(pid), SIGCONT) == 0;
    }

    // The server dies at once, as in a crash.
    void kill()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        pid = 0;
    }

    // The whole server stops (SIGSTOP) until resume(); neither call waits.
    bool pause() { return pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0; }
    bool resume() { return pid > 0 && ::kill(pid_t(pid), SIGCONT) == 0; }
    bool running() const { return pid > 0; }

    // A new daemon on the same socket, as a desktop starts its server again; the old one dies
    // first if it still runs. Without a listener that keeps the sink awake.
    bool restart()
    {
        kill();
        if (dir.isEmpty())
            return false;
        QFile::remove(dir + QStringLiteral("/pid")); // its number may belong to another process by now
        restartedHolder.kill();
        restartedHolder.waitForFinished(2000);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVANA_PULSE_FIXED_DIR"), dir);
        restartedHolder.setProcessEnvironment(env);
        return launch(restartedHolder);
    }

private:
    bool launch(QProcess& process)
    {
        process.start("bash", {"-c",
                               "source \"$0\" >/dev/null 2>&1 || exit 1; "
                               "echo \"$PULSE_SERVER $HALVANA_PULSE_PID $HALVANA_PULSE_DIR\"; exec sleep 600",
                               TestEnv::sourceDir() + "/scripts/pulse-private.sh"});
        if (!process.waitForReadyRead(15000))
            return false;
        const QStringList parts = QString::fromLocal8Bit(process.readLine()).trimmed().split(' ');
        if (parts.size() != 3)
            return false;
        qputenv("PULSE_SERVER", parts[0].toLocal8Bit());
        qunsetenv("PULSE_SINK");
        qunsetenv("HALVANA_AUDIO");
        pid = parts[1].toLongLong();
        dir = parts[2];
        return true;
    }

    QProcess holder;
    QProcess restartedHolder;
    QProcess keepAwake;
    qint64 pid = 0;
    QString dir;
};
