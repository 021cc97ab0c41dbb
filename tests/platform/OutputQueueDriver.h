#pragma once
#include "platform/OutputQueue.h"

#include <QElapsedTimer>
#include <QString>
#include <QVector>
#include <cmath>
#include <condition_variable>
#include <mutex>

// Feeds an output queue the way the sound output does: three buffers, each refilled once the
// queue hands it back. Records when each buffer came back.
class OutputQueueDriver
{
public:
    static constexpr uint32_t kFrames = 8192;

    explicit OutputQueueDriver(float amplitude = 0.25f, double hz = 440.0)
        : amplitude(amplitude)
        , hz(hz)
    {
        queue = OutputQueue::create(AudioFormats_output(), callback, this);
        if (queue)
            for (auto& b : buffers)
                queue->allocateBuffer(kFrames * 8, &b);
    }

    static StreamFormat AudioFormats_output() { return AudioFormats::outputFormat(); }

    // Plays `chunks` buffers; returns false when a buffer did not come back in time.
    bool play(int chunks, int stopAfterMs = -1, int waitMs = 5000)
    {
        clock.start();
        for (int i = 0; i < chunks; ++i) {
            OutputBuffer* b = buffers[next];
            {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !inUse[next]; }))
                    return false;
                inUse[next] = true;
            }
            fill(b);
            queue->enqueue(b);
            if (i == 0)
                queue->start();
            next = (next + 1) % 3;
            if (stopAfterMs >= 0 && clock.elapsed() >= stopAfterMs)
                return true;
        }
        // The end of the data, as the sound output says it: less than the lead plays too.
        queue->playOut();
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&] { return !inUse[0] && !inUse[1] && !inUse[2]; });
    }

    int returnedCount()
    {
        std::lock_guard<std::mutex> lock(m);
        return returnedAt.size();
    }

    std::unique_ptr<OutputQueue> queue;
    OutputBuffer* buffers[3] = {nullptr, nullptr, nullptr};
    QVector<qint64> returnedAt; // ms since play() began
    QElapsedTimer clock;

private:
    void fill(OutputBuffer* b)
    {
        float* s = static_cast<float*>(b->data);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(phase++) / 44100.0));
            s[2 * i] = v;
            s[2 * i + 1] = v;
        }
        b->byteSize = kFrames * 8;
    }

    static void callback(void* user, OutputQueue*, OutputBuffer* buffer)
    {
        auto* self = static_cast<OutputQueueDriver*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        for (int i = 0; i < 3; ++i)
            if (self->buffers[i] == buffer)
                self->inUse[i] = false;
        self->returnedAt << self->clock.elapsed();
        self->cv.notify_all();
    }

    float amplitude;
    double hz;
    int next = 0; // the buffer to fill next: a later play() goes on where the last one ended
    uint64_t phase = 0;
    std::mutex m;
    std::condition_variable cv;
    bool inUse[3] = {false, false, false};
};

// The playback stream a music player needs from the server: a buffer of a few hundred ms, taken in
// requests of tens of ms (so the server wakes rarely). The prebuffer is the server's own default, up to
// its whole buffer: after an underrun the server waits for a full buffer, not for the first piece (the
// queue itself holds sound back until it has its lead).
inline QString bufferAttributesProblem(const OutputQueue::ServerBuffer& b)
{
    if (b.bytesPerSecond == 0)
        return QStringLiteral("no stream on the server");
    auto ms = [&](uint32_t bytes) { return bytes * 1000.0 / b.bytesPerSecond; };
    const QString figures = QStringLiteral("tlength %1 ms, minreq %2 ms, prebuf %3 ms")
                                .arg(ms(b.targetLength))
                                .arg(ms(b.minimumRequest))
                                .arg(ms(b.prebuffer));
    if (ms(b.targetLength) < 200 || ms(b.targetLength) > 600)
        return QStringLiteral("target length out of 200..600 ms: ") + figures;
    if (ms(b.minimumRequest) < 40 || b.minimumRequest * 2 > b.targetLength)
        return QStringLiteral("requests under 40 ms or over half the target: ") + figures;
    if (b.prebuffer > b.targetLength || ms(b.prebuffer) < 100)
        return QStringLiteral("prebuffer under 100 ms or over the target: ") + figures;
    return QString();
}
