#pragma once
#include "audio/cEquilizer.h"
#include "audio/cOutputDevice.h"
#include "platform/OutputQueue.h"

#include <QMutex>
#include <memory>
#include <pthread.h>
#include <vector>

// The sound output: plays decoded PCM through an output queue of three buffers, runs the
// equalizer with volume and mute, reports the position to the player and posts band levels.
class cWavOutput : public cOutputDevice
{
    Q_OBJECT
public:
    cWavOutput();
    ~cWavOutput() override;

    void AddData() override;
    void setPlayer(CAudioPlay* player) override;
    void lock() override;
    void unlock() override;
    void Init() override;
    void Reset() override;
    void WaitForDeviceFinished() override;
    void DeInit() override;

    int MyFindQueueBuffer(OutputBuffer* buffer);
    PlatformStatus StartQueueIfNeeded();
    PlatformStatus MyEnqueueBuffer();
    void WaitForFreeBuffer();

    // Error() code of a sound output that took nothing for kBufferTimeoutMs, even after it was
    // opened again (the writer's code for a file it cannot write is 2).
    static constexpr int kOutputStalled = 3;
    static constexpr int kBufferTimeoutMs = 10000;

    static void AudioDevice_BufferCallback(void* device, OutputQueue* queue, OutputBuffer* buffer);
    static int get_pegel_prozent(float peak);
    static int myFloat32ToSInt(float value);

    QMutex deviceMutex;
    cEquilizer equalizer;
    CAudioPlay* player = nullptr;
    std::vector<float> deinterleaveBuffer;
    long deinterleaveFrames = 0;
    bool bufferInUse[3] = {false, false, false};
    pthread_mutex_t bufferMutex;
    pthread_cond_t bufferFreed;
    std::unique_ptr<OutputQueue> queue;
    OutputBuffer* queueBuffers[3] = {nullptr, nullptr, nullptr};
    bool prepared = false;
    bool started = false;
    bool queueError = false;
    int currentBuffer = 0;
    uint32_t fillBytes = 0;
    bool closed = false;
    // The queue was made anew after a stall, and has handed back nothing since (bufferMutex).
    bool reopened = false;
    bool stallReported = false;
    bool reopenOnServer = false; // the stalled queue played on a sound server

public slots:
    void onEQ_SettingsChanged();

private:
    void initLocked();
    // Waits under bufferMutex (held by the caller) until buffer index is free; false when
    // the queue failed to hand it back in time.
    bool waitForBufferLocked(int index);
    void stopQueueNow();
    // Makes the queue for the source's format; false when none can be made.
    bool prepareQueue();
    // The queue took nothing for kBufferTimeoutMs: a new one takes the next buffers. A new one
    // that takes nothing either is given up, logged and reported through Error().
    void reopenQueueAfterStall(bool again);
    // Logs why the sound is gone and tells the front end (once per playback).
    void reportGivenUp(const QString& why);
};
