// The price of the samples' headroom on a sink of 16 bits: a quiet passage (a 1 kHz tone at -60 dBFS)
// at volume 100, played on a private PulseAudio daemon whose null sink runs s16le, read back from its
// monitor. The residual is what is left of the recording once the tone is taken out (the rounding noise
// of the conversion to 16 bits), in dBFS. Cases, in one run:
//  - the output queue with the headroom every playback keeps now (one over the strongest boost, +18 dB;
//    the stream's volume gives it back);
//  - the output queue without headroom, as a playback with a flat equalizer had it before (the samples at
//    their level, the stream's volume the player's);
//  - paplay of the same float WAV (the peer: the server converts it).
// Prints figures; asserts nothing. Usage: bench_quietpassage [seconds per case, default 6]
#include "audio/cEquilizer.h"
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <vector>

namespace {
constexpr int kRate = 44100;
constexpr uint32_t kFrames = 8192;
const double kAmplitude = std::pow(10.0, -60.0 / 20.0);

std::vector<float> makeTone(int seconds)
{
    std::vector<float> pcm(size_t(seconds) * kRate * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = float(kAmplitude * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    return pcm;
}

bool writeFloatWav(const QString& path, const std::vector<float>& pcm)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint32_t dataBytes = uint32_t(pcm.size() * 4);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    u32(36 + dataBytes);
    f.write("WAVEfmt ");
    u32(16);
    u16(3);
    u16(2);
    u32(kRate);
    u32(kRate * 8);
    u16(8);
    u16(32);
    f.write("data");
    u32(dataBytes);
    f.write(reinterpret_cast<const char*>(pcm.data()), qint64(dataBytes));
    return true;
}

// Plays samples through an output queue with the split of the level asked for.
class QueuePlayer
{
public:
    bool play(const std::vector<float>& pcm, float headroom)
    {
        OutputQueue::Volume volume;
        volume.headroom = headroom;
        queue = OutputQueue::create(AudioFormats::outputFormat(), callback, this, volume);
        if (!queue || queue->usesNullOutput())
            return false;
        const float scale = queue->sampleScale();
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
            auto* out = static_cast<float*>(buffers[next]->data);
            for (size_t i = 0; i < n; ++i)
                out[i] = pcm[at + i] * scale;
            buffers[next]->byteSize = uint32_t(n * 4);
            queue->enqueue(buffers[next]);
            if (at == 0)
                queue->start();
            next = (next + 1) % 3;
        }
        queue->playOut();
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return !inUse[0] && !inUse[1] && !inUse[2]; });
        queue.reset();
        return true;
    }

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

// The monitor of the default sink, recorded as float while `play` runs.
std::vector<float> record(const QString& file, const std::function<bool()>& play)
{
    QProcess parec;
    parec.setStandardOutputFile(file, QIODevice::Truncate);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=halvana_test.monitor"), QStringLiteral("--format=float32le"),
                 QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                 QStringLiteral("--latency-msec=250")});
    if (!parec.waitForStarted(5000))
        return {};
    QThread::msleep(500);
    const bool ok = play();
    QThread::msleep(500);
    parec.terminate();
    parec.waitForFinished(3000);
    if (!ok)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = f.readAll();
    std::vector<float> s(size_t(raw.size()) / 4);
    std::memcpy(s.data(), raw.constData(), s.size() * 4);
    return s;
}

struct Heard
{
    double toneDb = -999;
    double residualDb = -999;
};

// The left channel's middle seconds of sound: the tone fitted (1 kHz, least squares) and taken out.
Heard measure(const std::vector<float>& s)
{
    Heard h;
    const size_t frames = s.size() / 2;
    size_t first = 0;
    while (first < frames && std::fabs(s[2 * first]) < kAmplitude / 4)
        ++first;
    size_t last = frames;
    while (last > first && std::fabs(s[2 * (last - 1)]) < kAmplitude / 4)
        --last;
    if (last - first < size_t(3 * kRate))
        return h;
    const size_t from = first + kRate, to = last - kRate;
    double cc = 0, ss = 0, xc = 0, xs = 0;
    for (size_t n = from; n < to; ++n) {
        const double a = 2 * M_PI * 1000.0 * double(n) / kRate;
        cc += std::cos(a) * std::cos(a);
        ss += std::sin(a) * std::sin(a);
        xc += s[2 * n] * std::cos(a);
        xs += s[2 * n] * std::sin(a);
    }
    const double c = xc / cc, d = xs / ss;
    double tone = 0, residual = 0;
    for (size_t n = from; n < to; ++n) {
        const double a = 2 * M_PI * 1000.0 * double(n) / kRate;
        const double fit = c * std::cos(a) + d * std::sin(a);
        tone += fit * fit;
        residual += (s[2 * n] - fit) * (s[2 * n] - fit);
    }
    const double count = double(to - from);
    h.toneDb = 10 * std::log10(tone / count);
    h.residualDb = 10 * std::log10(std::max(residual / count, 1e-30));
    return h;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(4, atoi(argv[1])) : 6;
    QTemporaryDir work;
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVANA_PULSE_FORMAT"), QStringLiteral("s16le"));
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"),
                  QStringLiteral("source \"$0\" >/dev/null 2>&1 || exit 1; echo \"$PULSE_SERVER $HALVANA_PULSE_PID "
                                 "$HALVANA_PULSE_DIR\"; exec sleep 100000"),
                  QStringLiteral(HALVANA_SOURCE_DIR "/scripts/pulse-private.sh")});
    const QStringList parts =
        holder.waitForReadyRead(15000) ? QString::fromLocal8Bit(holder.readLine()).trimmed().split(' ') : QStringList();
    if (parts.size() != 3) {
        std::fprintf(stderr, "the private PulseAudio daemon did not start\n");
        return 1;
    }
    qputenv("PULSE_SERVER", parts[0].toLocal8Bit());
    qunsetenv("PULSE_SINK");
    qunsetenv("HALVANA_AUDIO");
    const qint64 pid = parts[1].toLongLong();
    const QString pulseDir = parts[2];

    const std::vector<float> pcm = makeTone(seconds);
    const QString wav = work.filePath(QStringLiteral("tone-f32.wav"));
    writeFloatWav(wav, pcm);
    const QString recording = work.filePath(QStringLiteral("heard.raw"));

    std::printf("a 1 kHz tone at -60 dBFS, volume 100, on a null sink of s16le (private PulseAudio %lld)\n", pid);
    std::printf("%-52s %10s %12s %10s\n", "player", "tone", "residual", "S/N");
    auto report = [](const char* what, const Heard& h) {
        if (h.residualDb < -900)
            std::printf("%-52s (nothing heard)\n", what);
        else
            std::printf("%-52s %7.1f dB %9.1f dB %7.1f dB\n", what, h.toneDb, h.residualDb, h.toneDb - h.residualDb);
        std::fflush(stdout);
    };
    const float headroom = 1.0f / cEquilizer::strongestGain();
    {
        QueuePlayer player;
        report("Halvana, headroom of +18 dB (every playback now)",
               measure(record(recording, [&] { return player.play(pcm, headroom); })));
    }
    {
        QueuePlayer player;
        report("Halvana, no headroom (a flat equalizer before)",
               measure(record(recording, [&] { return player.play(pcm, 1.0f); })));
    }
    {
        report("paplay, float32 WAV", measure(record(recording, [&] {
                   QProcess play;
                   play.start(QStringLiteral("paplay"), {wav});
                   return play.waitForFinished((seconds + 10) * 1000) && play.exitCode() == 0;
               })));
    }
    std::printf("(tone and residual as RMS of the left channel over the middle of the sound; a sine at -60 dBFS "
                "peak is -63 dB RMS)\n");
    holder.kill();
    holder.waitForFinished(2000);
    ::kill(pid_t(pid), SIGTERM);
    if (pulseDir.startsWith(QLatin1String("/tmp/halvana-pulse-")))
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), pulseDir});
    return 0;
}
