/*
 * Gives the sound benchmarks a sound server of their own and two ways to deliver the same
 * interleaved stereo floats: as a WAV file or through an output queue. PrivatePulse comes first,
 * since its constructor sets the environment that later connections of this process and its
 * children read; check ok() before playing. QueuePlayer's play() hands buffers to the queue and
 * its callback marks them free again, both under one mutex. finish() drops the queue, so
 * attributes() has to be read before it.
 */
#pragma once
// What the sound benchmarks share: a private PulseAudio daemon of the test bed's (scripts/pulse-private.sh),
// a WAV writer for the peers (paplay) and a player that feeds the output queue as the sound output does.
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace soundbench {

constexpr int kRate = 44100;
// Frames per buffer: 8192 at 44100 Hz last about 186 ms.
constexpr uint32_t kFrames = 8192;

// A private daemon whose null sink runs `format`; PULSE_SERVER points at it while it lives.
class PrivatePulse
{
public:
    PrivatePulse(const QString& sourceDir, const QString& format, bool avoidResampling)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVANA_PULSE_FORMAT"), format);
        if (avoidResampling)
            env.insert(QStringLiteral("HALVANA_PULSE_AVOID_RESAMPLING"), QStringLiteral("yes"));
        holder.setProcessEnvironment(env);
        // With bash -c the argument after the command becomes $0, here the script's path. The
        // shell prints one line with server, pid and folder, then turns into sleep through exec,
        // so the holder stays a single process that the destructor can kill.
        holder.start(QStringLiteral("bash"),
                     {QStringLiteral("-c"),
                      QStringLiteral("source \"$0\" >/dev/null 2>&1 || exit 1; echo \"$PULSE_SERVER $HALVANA_PULSE_PID "
                                     "$HALVANA_PULSE_DIR\"; exec sleep 100000"),
                      sourceDir + QStringLiteral("/scripts/pulse-private.sh")});
        // A failed script exits without output. This and a malformed line leave pid at -1, so ok()
        // is false and the environment is untouched.
        if (!holder.waitForReadyRead(15000))
            return;
        const QStringList parts = QString::fromLocal8Bit(holder.readLine()).trimmed().split(' ');
        if (parts.size() != 3)
            return;
        qputenv("PULSE_SERVER", parts[0].toLocal8Bit());
        // An inherited PULSE_SINK would name a sink of some other server.
        qunsetenv("PULSE_SINK");
        qunsetenv("HALVANA_AUDIO");
        pid = parts[1].toLongLong();
        dir = parts[2];
    }
    ~PrivatePulse()
    {
        holder.kill();
        holder.waitForFinished(2000);
        // Killing the holder reaches only the sleep; the daemon is ended through the pid it
        // reported.
        if (pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        // The path comes from the script's output, so only a folder with the expected prefix is
        // deleted. After a failed start dir is empty, which QDir would take for the current
        // folder.
        if (dir.startsWith(QLatin1String("/tmp/halvana-pulse-")))
            QDir(dir).removeRecursively();
    }
    bool ok() const { return pid > 0; }

    qint64 pid = -1;

private:
    QProcess holder;
    QString dir;
};

// A stereo WAV at kRate of interleaved samples, as IEEE float or 16-bit integers.
inline bool writeWav(const QString& path, const std::vector<float>& pcm, bool asFloat)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const uint16_t bits = asFloat ? 32 : 16;
    // pcm counts the samples of both channels: 16384 samples make 65536 bytes as float and 32768
    // as 16-bit.
    const uint32_t dataBytes = uint32_t(pcm.size() * bits / 8);
    // Writes the host's byte order, which matches WAV's little-endian fields on a little-endian
    // machine.
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36.
    u32(36 + dataBytes);
    f.write("WAVEfmt ");
    u32(16);
    // Format tag 3 is IEEE float, 1 is integer PCM.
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
        // Clamped before scaling, so 1.2 becomes 32767 and does not overflow the 16-bit range.
        for (size_t i = 0; i < pcm.size(); ++i)
            s16[i] = int16_t(std::lrint(std::max(-1.0f, std::min(1.0f, pcm[i])) * 32767.0f));
        f.write(reinterpret_cast<const char*>(s16.data()), qint64(dataBytes));
    }
    return true;
}

// Plays interleaved samples through an output queue as the sound output feeds it (three buffers of
// kFrames, each refilled when it has come back), at the volume asked for (the queue applies it).
class QueuePlayer
{
public:
    bool play(const std::vector<float>& pcm, float gain = 1.0f)
    {
        OutputQueue::Volume volume;
        volume.gain = gain;
        queue = OutputQueue::create(AudioFormats::outputFormat(), callback, this, volume);
        // A null output would play to nobody and make the measurement meaningless.
        if (!queue || queue->usesNullOutput())
            return false;
        // A frame takes 8 bytes, two channels of 4-byte floats, so each buffer holds 65536 bytes.
        for (auto& b : buffers)
            queue->allocateBuffer(kFrames * 8, &b);
        const size_t chunk = size_t(kFrames) * 2;
        int next = 0;
        for (size_t at = 0; at < pcm.size(); at += chunk) {
            {
                std::unique_lock<std::mutex> lock(m);
                // Buffers are filled in turn, so the next one is also the one queued longest ago.
                // If it has not come back within 5 s, play() gives up.
                if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !inUse[next]; }))
                    return false;
                // Claimed before enqueue(), so that a callback arriving at once is not
                // overwritten; the lock is released by then, so the callback can take it.
                inUse[next] = true;
            }
            const size_t n = std::min(chunk, pcm.size() - at);
            auto* out = static_cast<float*>(buffers[next]->data);
            for (size_t i = 0; i < n; ++i)
                out[i] = pcm[at + i];
            // The last chunk may be short: of 20000 samples the second buffer carries 3616, or
            // 14464 bytes.
            buffers[next]->byteSize = uint32_t(n * 4);
            queue->enqueue(buffers[next]);
            // Started only once the first buffer is queued, so the queue has sound from the
            // beginning.
            if (at == 0)
                queue->start();
            next = (next + 1) % 3;
        }
        queue->playOut();
        std::unique_lock<std::mutex> lock(m);
        // Waits for the queued buffers to come back, so the sound's tail is not cut off by an
        // early finish().
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return !inUse[0] && !inUse[1] && !inUse[2]; });
        return true;
    }
    OutputQueue::ServerBuffer attributes() const { return queue ? queue->serverBuffer() : OutputQueue::ServerBuffer(); }
    void finish() { queue.reset(); }

private:
    static void callback(void* user, OutputQueue*, OutputBuffer* buffer)
    {
        auto* self = static_cast<QueuePlayer*>(user);
        // The same mutex as in play()'s wait: without it a buffer freed between the check and the
        // sleep would go unnoticed.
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

} // namespace soundbench
