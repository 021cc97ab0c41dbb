// What the sound server spends on the playback stream: a private PulseAudio daemon with a null
// sink (s16le as many desktops run, or the format given) plays the same 44.1 kHz stereo signal
//  - from the output queue, fed as the sound output feeds it (three buffers of 8192 frames,
//    each refilled when it has been heard);
//  - from paplay, as a float32 WAV file and as an s16 WAV file (the peers);
// and, for reference, nothing. Per case: the daemon's CPU (% of a core, from its threads'
// schedstat), its context switches per second (wakeups), and the stream's latencies as pactl
// shows them. Prints figures; asserts nothing.
// Usage: bench_soundserver [seconds per case, default 30] [sink format: s16le|float32le, default s16le]
#include "SoundBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
using soundbench::kRate;
using soundbench::QueuePlayer;
using soundbench::writeWav;

struct ServerLoad
{
    double cpuSeconds = 0;
    long switches = 0;
};

// Summed over the daemon's threads: run time (ns precision) and context switches.
ServerLoad serverLoad(qint64 pid)
{
    ServerLoad load;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile sched(tasks.filePath(tid + "/schedstat"));
        if (sched.open(QIODevice::ReadOnly))
            load.cpuSeconds += sched.readAll().split(' ').value(0).toDouble() / 1e9;
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                load.switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return load;
}

// A signal with some life in it: two drifting tones under a slow envelope, and a little noise.
std::vector<float> makeSignal(int seconds)
{
    std::vector<float> pcm(size_t(seconds) * kRate * 2);
    uint32_t noise = 12345;
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const double t = double(i) / kRate;
        const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * t);
        noise = noise * 1664525u + 1013904223u;
        const double n = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.05;
        pcm[2 * i] = float(0.3 * env * std::sin(2 * M_PI * (220 + 20 * std::sin(t)) * t) + n);
        pcm[2 * i + 1] = float(0.3 * env * std::sin(2 * M_PI * 330 * t) + n);
    }
    return pcm;
}

// "Buffer Latency" and "Sink Latency" of the first sink input, as pactl prints them.
QString streamLatencies()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(pactl.readAllStandardOutput());
    QStringList parts;
    for (const char* key : {"Buffer Latency: (\\d+) usec", "Sink Latency: (\\d+) usec"}) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(key)).match(out);
        if (m.hasMatch())
            parts << QString::number(m.captured(1).toLongLong() / 1000) + " ms";
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(" + "));
}

void report(const char* what, const ServerLoad& a, const ServerLoad& b, double seconds, const QString& latencies)
{
    std::printf("%-34s %8.3f %% %10.1f /s   %s\n", what, 100.0 * (b.cpuSeconds - a.cpuSeconds) / seconds,
                double(b.switches - a.switches) / seconds, qPrintable(latencies));
    std::fflush(stdout);
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 30;
    const QString sinkFormat = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("s16le");

    QTemporaryDir work;
    // The test bed's private daemon, with the sink format asked for; no monitor recording keeps
    // its sink awake, so it wakes only as the streams make it. The sink follows the first stream, as on
    // a desktop, so neither player pays for a conversion.
    soundbench::PrivatePulse pulse(QStringLiteral(HALVANA_SOURCE_DIR), sinkFormat, true);
    if (!pulse.ok()) {
        std::fprintf(stderr, "the private PulseAudio daemon did not start\n");
        return 1;
    }
    const qint64 pid = pulse.pid;

    const std::vector<float> pcm = makeSignal(seconds);
    const QString wavFloat = work.filePath(QStringLiteral("signal-f32.wav"));
    const QString wavS16 = work.filePath(QStringLiteral("signal-s16.wav"));
    writeWav(wavFloat, pcm, true);
    writeWav(wavS16, pcm, false);

    std::printf("private PulseAudio %s, null sink %s 44100 Hz stereo, %d s of 44.1 kHz stereo per case\n",
                qPrintable(QString::number(pid)), qPrintable(sinkFormat), seconds);
    std::printf("%-34s %10s %12s   %s\n", "stream", "server CPU", "switches", "buffer + sink latency");

    // Warm the daemon up (first connection, module loading) before anything is measured.
    {
        QProcess warm;
        warm.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        warm.waitForFinished(5000);
        QThread::sleep(1);
    }
    ServerLoad a = serverLoad(pid);
    QThread::sleep(ulong(std::min(seconds, 10)));
    report("nothing (idle server)", a, serverLoad(pid), std::min(seconds, 10), QStringLiteral("-"));

    {
        QueuePlayer player;
        QString latencies;
        QThread* probe = QThread::create([&] {
            QThread::sleep(ulong(seconds / 2));
            latencies = streamLatencies();
        });
        a = serverLoad(pid);
        probe->start();
        const bool ok = player.play(pcm);
        const ServerLoad b = serverLoad(pid);
        probe->wait();
        delete probe;
        const OutputQueue::ServerBuffer attr = player.attributes();
        report(ok ? "Halvana output queue (float in)" : "Halvana output queue (FAILED)", a, b, seconds, latencies);
        if (attr.bytesPerSecond)
            std::printf("    granted: %s, tlength %.0f ms, minreq %.0f ms, prebuf %.0f ms, maxlength %.0f ms\n",
                        attr.float32 ? "float32le" : "s16le", attr.targetLength * 1000.0 / attr.bytesPerSecond,
                        attr.minimumRequest * 1000.0 / attr.bytesPerSecond,
                        attr.prebuffer * 1000.0 / attr.bytesPerSecond, attr.maxLength * 1000.0 / attr.bytesPerSecond);
        player.finish();
    }

    for (const auto& peer :
         {std::make_pair("paplay (float32 WAV)", wavFloat), std::make_pair("paplay (s16 WAV)", wavS16)}) {
        QProcess play;
        QString latencies;
        a = serverLoad(pid);
        play.start(QStringLiteral("paplay"), {peer.second});
        if (!play.waitForStarted(5000)) {
            std::printf("%-34s (paplay did not start)\n", peer.first);
            continue;
        }
        play.waitForFinished(seconds * 500);
        latencies = streamLatencies();
        play.waitForFinished(seconds * 1000);
        report(peer.first, a, serverLoad(pid), seconds, latencies);
    }
    std::printf("(server CPU and switches while the case ran, over its playing time; the idle line is the "
                "floor)\n");

    return 0;
}
