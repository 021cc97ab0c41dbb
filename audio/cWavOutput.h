#pragma once
#include "audio/cEquilizer.h"
#include "audio/cOutputDevice.h"
#include "platform/OutputQueue.h"

#include <QMutex>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

// The sound output: plays decoded PCM through an output queue of three buffers, runs the
// equalizer with volume and mute, reports the position to the player and posts band levels.
// The volume and mute are in the samples: the queue applies them as it writes to the sound server
// (and writes again what the server holds, so that a change is heard at once), the null output
// here; the stream's own volume on the server is the user's mixer's. Queues are made on
// a thread of their own, so that a stop never waits for a server that does not answer. A playback
// that reaches no server (none answers when it starts, it went away, or it takes nothing even when
// opened anew) is reported through Error(kOutputStalled): a file waits, unread, to be stopped; a
// stream drops its sound and is played on once a server takes it again.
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

    // The player's level and mute, heard at once whatever the server does. Any thread.
    void setVolume(float gain, bool muted);
    // Takes the equalizer's master gain and mute to where they are applied (the queue).
    void applyVolume();
    // Pause and stop: what is queued is dropped at once, so the sound ends before the player
    // thread has finished; every later delivery of this playback is dropped. Returns the source's
    // position where the sound stopped (-1 before the first buffer). Any thread.
    double Silence() override;
    // Seconds of the source heard so far: what was enqueued less what the queue has not played
    // yet. -1 before the first buffer went out.
    double heardPosition() override;
    // A seek: the player thread stops waiting for a buffer and drops the sound that still comes from
    // before the jump; at the jump, what is queued and not yet mixed goes (OutputQueue::cutAhead), so
    // the new sound is heard at once.
    void jumpComing() override;

    // Error() code of a playback that no sound server hears: none answered, the server went away,
    // or the output took nothing for kBufferTimeoutMs even after it was opened again (the writer's
    // code for a file it cannot write is 2). Said once until a server takes the sound again
    // (OutputRestored).
    static constexpr int kOutputStalled = 3;
    static constexpr int kBufferTimeoutMs = 10000;
    // How often a stream without a server tries a new one.
    static constexpr int kRetryMs = 1000;

    static void AudioDevice_BufferCallback(void* device, OutputQueue* queue, OutputBuffer* buffer);
    static int get_pegel_prozent(float peak);
    static int myFloat32ToSInt(float value);

    // Where this playback stands. Every entry looks here first; only Init() leaves Stopped.
    enum class State
    {
        Fresh,            // no queue yet: the next delivery makes one
        Playing,          // a queue plays it (on a sound server, or the null output chosen)
        Reopening,        // the queue took nothing for kBufferTimeoutMs and is made anew; until the new
                          // one hands a buffer back, another such wait gives the playback up
        WaitingForServer, // no server hears this stream: its sound is dropped, a queue tried now and then
        Unheard,          // no server hears this file: it waits, unread, to be stopped where it was heard
        Stopped,          // paused, stopped or closed: every later delivery is dropped
    };
    State state() const { return currentState.load(); }
    // No sound server hears this playback (any thread).
    bool isUnheard() const;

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
    int currentBuffer = 0;
    uint32_t fillBytes = 0;

public slots:
    void onEQ_SettingsChanged();

private:
    void initLocked();
    OutputQueue::Volume currentVolume() const;
    // queueMutex held; `called`: when the change was asked for.
    void syncVolumeLocked(OutputQueue::Clock::time_point called = OutputQueue::Clock::now());
    // The samples carry the volume here only where no queue on a sound server applies it (the null
    // output); otherwise they go to the queue as the equalizer gives them, unclipped.
    bool appliesVolume() const;
    float outputGain() const;     // the volume, 0 when muted
    double heardPositionLocked(); // queueMutex held
    // The source's position of a moment in the queue's seconds (queueMutex held); -1 when none.
    double positionAt(double queueSeconds) const;
    // Written by the player thread and, for a stop or a queue that plays again, by any thread.
    std::atomic<State> currentState{State::Fresh};
    // Moves from `from` to `to`; false when the state was another (a stop meanwhile, say).
    bool moveState(State from, State to);
    // Guards the queue pointer and the position record against the other threads' calls above;
    // the player thread also holds deviceMutex where it replaces the queue.
    std::mutex queueMutex;
    // When the sound of the playbacks closed so far has been heard (queueMutex): the next one's first
    // sound waits for it. Their streams linger on the server on their own (OutputQueue::silence).
    OutputQueue::Clock::time_point quietAfter{};
    // Deletes a stopped queue (not under queueMutex) and notes when its sound has been heard.
    void closeQueue(std::unique_ptr<OutputQueue> stopped);
    // The source's position last heard, kept when the queue goes (queueMutex).
    double keptPosition = -1.0;
    std::chrono::steady_clock::time_point lastTry{}; // a stream's last try for a server (player thread)
    OutputQueue::Volume sentVolume;
    // A seek was accepted and its sound has not come yet (any thread writes it, the player thread
    // clears it at the jump).
    std::atomic<bool> jumpPending{false};
    // Where the sound jumps, the sound before it (from where the queue cut it, or its last frame held)
    // fades out over the new sound's first milliseconds, so that it ends without a step (player thread).
    std::vector<float> ending; // interleaved frames
    long endingChannels = 0;
    long endingDone = 0;
    long endingFrames = 0;
    // The jump: the queue cut, the positions enqueued with it, and the fade-out of the sound before.
    void startJump();
    // Adds the fading end of the sound before to a channel-major buffer.
    void fadeOutEnding(float* split, long frames, long channels);
    // Where the sound enqueued so far ends, in the queue's seconds and the source's position, per
    // buffer: a seek does not shift what is already queued.
    struct QueuedEnd
    {
        double queueSeconds;
        double position;
    };
    std::deque<QueuedEnd> queuedEnds;
    double enqueuedSeconds = 0.0;
    double chunkStart = 0.0; // the source's position at the start of the chunk being copied
    double pendingEnd = 0.0; // the source's position at the end of what the buffers hold
    // Waits under bufferMutex (held by the caller) until buffer index is free (any free buffer, for
    // index -1); false when the queue failed to hand it back in time. A seek ends the wait too: see
    // jumpPending.
    bool waitForBufferLocked(int index);
    void stopQueueNow();
    // Makes the queue for the source's format; false when none can be made or no server plays it
    // (the playback is then unheard).
    bool prepareQueue();
    // OutputQueue::create on a thread of its own; null when it failed or the playback was stopped
    // meanwhile (the queue made then goes unused).
    std::unique_ptr<OutputQueue> openQueue(const OutputQueue::Volume& volume);
    struct Opening;
    std::unique_ptr<OutputQueue> waitForQueue(const std::shared_ptr<Opening>& pending,
                                              const OutputQueue::Volume& volume);
    std::mutex openingMutex;
    std::shared_ptr<Opening> opening; // the queue being made (openingMutex); Silence() wakes its wait
    // The queue goes, with what it held; positions count from the next one.
    void dropQueue();
    // No server hears this playback (any more): the queue goes, the position heard stays; logged
    // and reported through Error() once, as the playback turns unheard.
    void loseServer(const QString& why);
    // While unheard: a file waits until it is stopped; a stream tries a new queue now and then.
    // True once a server takes the sound again.
    bool regainServer();
    bool stopping() const;
    // The queue took nothing for kBufferTimeoutMs: a new one takes the next buffers. A new one
    // that takes nothing either is given up.
    void reopenQueueAfterStall(bool again);
};
