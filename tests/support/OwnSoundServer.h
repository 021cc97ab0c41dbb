#pragma once
// A private PulseAudio daemon for one test, started by the test bed's script, for tests that
// kill their server and so must not share the suite's.
#include "support/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>

class OwnSoundServer
{
public:
    ~OwnSoundServer()
    {
        kill();
        keepAwake.kill();
        keepAwake.waitForFinished(2000);
        holder.kill();
        holder.waitForFinished(2000);
        if (dir.startsWith(QLatin1String("/tmp/halvana-pulse-")))
            QDir(dir).removeRecursively();
    }

    // Starts the daemon and points this process at it (PULSE_SERVER); false when it did not start.
    bool start()
    {
        holder.start("bash", {"-c",
                              "source \"$0\" >/dev/null 2>&1 || exit 1; "
                              "echo \"$PULSE_SERVER $HALVANA_PULSE_PID $HALVANA_PULSE_DIR\"; exec sleep 600",
                              TestEnv::sourceDir() + "/scripts/pulse-private.sh"});
        if (!holder.waitForReadyRead(15000))
            return false;
        const QStringList parts = QString::fromLocal8Bit(holder.readLine()).trimmed().split(' ');
        if (parts.size() != 3)
            return false;
        qputenv("PULSE_SERVER", parts[0].toLocal8Bit());
        qunsetenv("PULSE_SINK");
        qunsetenv("HALVANA_AUDIO");
        pid = parts[1].toLongLong();
        dir = parts[2];
        // An idle null sink sleeps up to two seconds before it consumes a new stream; a recording
        // of its monitor keeps it running in small blocks.
        keepAwake.setStandardOutputFile(QProcess::nullDevice());
        keepAwake.start("parec", {"--device=halvana_test.monitor", "--latency-msec=20", "--raw"});
        return keepAwake.waitForStarted(5000);
    }

    // The server dies at once, as in a crash.
    void kill()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        pid = 0;
    }

private:
    QProcess holder;
    QProcess keepAwake;
    qint64 pid = 0;
    QString dir;
};
