#pragma once
// A 440 Hz tone played through an output queue of its own, heard by a sink monitor: for tests of
// the level the queue gives the samples.
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"
#include "support/SinkMonitor.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>

struct QueuedTone
{
    // On the server that PULSE_SERVER names (the sink PULSE_SINK names), at that volume.
    explicit QueuedTone(const OutputQueue::Volume& volume)
        : queue(OutputQueue::create(AudioFormats::outputFormat(), back, &returned, volume))
    { }

    // Plays amplitude x the tone (amplitude as the samples carry it) for frames while the monitor
    // records, and ends the recording once it was heard; false when the queue did not play it.
    bool play(SinkMonitor& monitor, float amplitude, uint32_t frames)
    {
        OutputBuffer* buffer = nullptr;
        if (!queue || !monitor.start() || queue->allocateBuffer(frames * 8, &buffer) != kPlatformOk)
            return false;
        auto* samples = static_cast<float*>(buffer->data);
        for (uint32_t i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = amplitude * float(std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
        buffer->byteSize = frames * 8;
        if (queue->enqueue(buffer) != kPlatformOk || queue->start() != kPlatformOk)
            return false;
        queue->playOut();
        const bool heard = QTest::qWaitFor([this] { return returned.load() == 1; }, 15000);
        QTest::qWait(300); // the sink's latency
        monitor.stop();
        queue.reset();
        return heard;
    }

    std::atomic<int> returned{0};
    std::unique_ptr<OutputQueue> queue;

private:
    static void back(void* user, OutputQueue*, OutputBuffer*) { ++*static_cast<std::atomic<int>*>(user); }
};
