// What the sound server spends on the playback stream: a private PulseAudio daemon with a null
// sink (s16le as many desktops run, or the format given) plays the same 44.1 kHz stereo signal
//  - from the output queue, fed as the sound output feeds it (three buffers of 8192 frames,
//    each refilled when it has been heard);
//  - from paplay, as a float32 WAV file and as an s16 WAV file (the peers);
// and, for reference, nothing. Per case: the daemon's CPU (% of a core, from its threads'
// schedstat), its context switches per second (wakeups), and the stream's latencies as pactl
// shows them. Prints figures; asserts nothing.
// Usage: bench_soundserver [seconds per case, default 30] [sink format: s16le|float32le, default s16le]
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"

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
constexpr int kRate = 44100;
constexpr int kFrames = 8192;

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

bool writeWav(const QString& path, const std::vector<float>& pcm, bool asFloat)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint16_t bits = asFloat ? 32 : 16;
    const uint32_t dataBytes = uint32_t(pcm.size() * bits / 8);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    u32(36 + dataBytes);
    f.write("WAVEfmt ");
    u32(16);
    u16(asFloat ? 3 : 1);
    u16(2);
    u32(kRate);
    u32(kRate * 2 * bits / 8);
    u16(2 * bits / 8);
    u16(bits);
    f.write("data");
    u32(dataBytes);
    if (asFloat) {
        f.write(reinterpret_cast<const char*>(pcm.data()), qint64(dataBytes));
    } else {
        std::vector<int16_t> s16(pcm.size());
        for (size_t i = 0; i < pcm.size(); ++i)
            s16[i] = int16_t(std::lrint(std::max(-1.0f, std::min(1.0f, pcm[i])) * 32767.0f));
        f.write(reinterpret_cast<const char*>(s16.data()), qint64(dataBytes));
    }
    return true;
}

// Plays the signal through an output queue as the sound output does.
class QueuePlayer
{
public:
    bool play(const std::vector<float>& pcm)
    {
        queue = OutputQueue::create(AudioFormats::outputFormat(), callback, this);
        if (!queue || queue->usesNullOutput())
            return false;
        for (auto& b : buffers)
            queue->allocateBuffer(kFrames * 8, &b);
        const size_t chunk = size_t(kFrames) * 2;
        int next = 0;
        for (size_t at = 0; at < pcm.size(); at += chunk) {
            {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !inUse[next]; }))
                    return false;
                inUse[next] = true;
            }
            const size_t n = std::min(chunk, pcm.size() - at);
            memcpy(buffers[next]->data, pcm.data() + at, n * 4);
            buffers[next]->byteSize = uint32_t(n * 4);
            queue->enqueue(buffers[next]);
            if (at == 0)
                queue->start();
            next = (next + 1) % 3;
        }
        queue->playOut();
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return !inUse[0] && !inUse[1] && !inUse[2]; });
        return true;
    }
    OutputQueue::ServerBuffer attributes() const { return queue ? queue->serverBuffer() : OutputQueue::ServerBuffer(); }
    void finish() { queue.reset(); }

private:
    static void callback(void* user, OutputQueue*, OutputBuffer* buffer)
    {
        auto* self = static_cast<QueuePlayer*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        for (int i = 0; i < 3; ++i)
            if (self->buffers[i] == buffer)
                self->inUse[i] = false;
        self->cv.notify_all();
    }
    std::unique_ptr<OutputQueue> queue;
    OutputBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    bool inUse[3] = {false, false, false};
    std::mutex m;
    std::condition_variable cv;
};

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
    // its sink awake, so it wakes only as the streams make it.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVANA_PULSE_FORMAT"), sinkFormat);
    // The sink follows the first stream, as on a desktop, so neither player pays for a conversion.
    env.insert(QStringLiteral("HALVANA_PULSE_AVOID_RESAMPLING"), QStringLiteral("yes"));
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("source \"$0\" >/dev/null 2>&1 || exit 1; echo \"$PULSE_SERVER $HALVANA_PULSE_PID "
                                 "$HALVANA_PULSE_DIR\"; exec sleep 100000"),
                  QStringLiteral(HALVANA_SOURCE_DIR "/scripts/pulse-private.sh")});
    if (!holder.waitForReadyRead(15000)) {
        std::fprintf(stderr, "the private PulseAudio daemon did not start\n");
        return 1;
    }
    const QStringList parts = QString::fromLocal8Bit(holder.readLine()).trimmed().split(' ');
    if (parts.size() != 3) {
        std::fprintf(stderr, "the private PulseAudio daemon did not start\n");
        return 1;
    }
    qputenv("PULSE_SERVER", parts[0].toLocal8Bit());
    qunsetenv("HALVANA_AUDIO");
    const qint64 pid = parts[1].toLongLong();
    const QString pulseDir = parts[2];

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

    holder.kill();
    holder.waitForFinished(2000);
    ::kill(pid_t(pid), SIGTERM);
    if (pulseDir.startsWith(QLatin1String("/tmp/halvana-pulse-")))
        QDir(pulseDir).removeRecursively();
    return 0;
}
