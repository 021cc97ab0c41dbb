#pragma once
#include "platform/AudioFormat.h"
#include "platform/SeekCut.h"

#include <chrono>
#include <memory>
#include <vector>

struct OutputBuffer
{
    void* data = nullptr;
    uint32_t capacity = 0;
    uint32_t byteSize = 0;
};

// Output queue of PCM buffers over a PulseAudio stream. A buffer is handed back through the
// callback once the server has taken it; the last one queued (and every one after playOut) once
// the sink has played it, so the end of a file is heard. Sound starts once a lead is queued (half a second, or every
// buffer), and after an underrun the lead is built again; playOut() at the end of the data plays whatever is left.
// With HALVANA_AUDIO=null the buffers are "played" on a monotonic clock at real speed. A queue that finds no sound
// server (none answers in time) plays on that clock too, and so does one whose server fails mid-stream: both count as
// failed (hasFailed(); what is unplayed then stays what the server had not played: nothing after it counts as
// heard). Callbacks come on a thread of the queue;
// after stop() or the destructor returns no callback runs. Never call stop() or the destructor from inside the
// callback, nor while holding a lock the callback takes.
class OutputQueue
{
public:
    using Callback = void (*)(void* user, OutputQueue* queue, OutputBuffer* buffer);
    using Clock = std::chrono::steady_clock;

    // Only interleaved 32-bit float PCM is supported.
    static std::unique_ptr<OutputQueue> create(const StreamFormat& format, Callback callback, void* user,
                                               PlatformStatus* status = nullptr);
    ~OutputQueue();

    PlatformStatus allocateBuffer(uint32_t capacity, OutputBuffer** buffer);
    PlatformStatus enqueue(OutputBuffer* buffer);
    PlatformStatus start(); // once; a later call changes nothing
    // Drops what is queued; queued buffers are not handed back.
    PlatformStatus stop(bool immediate = true);
    // Pause and stop: as stop(), and the sound fades out (5 ms) just past what the sink has mixed, so that
    // the sound ends after the sink's latency rather than after all the server holds. The stream lingers
    // on the server until the fade has been heard and a while longer, also when the queue is deleted at
    // once (which never waits for it). Returns what had been enqueued and not heard when the sound
    // stopped, in seconds, as unplayedSeconds() would have; -1 when the server did not tell in time.
    // `called`: when the caller was asked to stop; what it waited for before counts against the time
    // the fade may take to be heard.
    double silence(Clock::time_point called = Clock::now());
    // After silence() or stop(): when what the sink mixed of this queue has been heard, the fade-out
    // included (the epoch where nothing of it plays). A new playback's sound heard before would sound
    // together with it, louder than either.
    Clock::time_point quietAfter() const;
    // The data has ended: what is queued plays out, also when it is less than the lead.
    void playOut();
    // The source jumps (a seek): the sound enqueued past the first moment the sink cannot have mixed
    // yet goes, so that what is enqueued next is heard at once. Returns up to `frames` frames of the old
    // sound from the cut on (as enqueued: float, interleaved), for the caller to fade out over its new
    // sound's start with fadeOutWeight, as the server plays it should the new sound come late; where
    // nothing was cut (the sound enqueued ends before that moment, or the null clock plays), the last
    // frame enqueued, if any. *keptSeconds: what stays enqueued, in the seconds enqueue() counts. The
    // sound enqueued next goes over the cut's silence at once; should it reach the server after the
    // sink may have mixed past the cut, it fades in where the sink plays next instead, over the old
    // sound's fade-out and the silence the server holds up to there.
    // Buffers that go are handed back through the callback before it returns. Waits for the server's
    // answer (at most 0.2 s), so never on the window's thread; not from inside the callback.
    std::vector<float> cutAhead(uint32_t frames, double* keptSeconds);
    // The fade-out of the sound before a cut: the weight of its frame i of n (a raised cosine).
    static float fadeOutWeight(uint32_t i, uint32_t n) { return SeekCut::fadeOutWeight(i, n); }

    // The player's volume, applied to the samples as they are written to the server, clipped at full
    // scale: the stream's own volume on the server is left to the user's mixer (and to what the server
    // restores for the program), never set here. A change is heard after the sink's latency: what the
    // server holds from past what its sink may have mixed is written again, the gain ramped over 5 ms
    // from the old one (GainHistory), so that the ramp is heard whole also where the sink cannot take
    // back what it mixed. Nothing waits for the server's answer. The null clock ignores it (the caller
    // scales the samples there).
    struct Volume
    {
        float gain = 1.0f;
        bool muted = false;
    };
    static std::unique_ptr<OutputQueue> create(const StreamFormat& format, Callback callback, void* user,
                                               const Volume& volume, PlatformStatus* status = nullptr);
    // `called`: when the change was asked for (what the caller waited for counts, as silence()).
    void setVolume(const Volume& volume, Clock::time_point called = Clock::now());
    // Seconds of sound enqueued and not yet heard, the server's buffer and the sink's latency
    // included: the server's last report of its play position, carried on by the time since.
    double unplayedSeconds();

    bool usesNullOutput() const;
    bool hasFailed() const;     // no sound server plays this queue: none answered, or it went away
    int underflowCount() const; // times the sound server found the stream empty
    // The most the sink was seen to mix ahead of what it plays (its latency as the server reports it),
    // in seconds; 0 on the null clock and before the server's first report.
    double sinkLatencySeconds() const;

    // Where the latest change of the volume, mute, pause or stop of any queue in this process was
    // placed, for tests that judge when it is heard: the ramp begins this far past the play position at
    // the call. `waited`: for the server's answer where the last poll no longer told where the sink
    // plays; `mixedAhead`: what the sink may have mixed ahead of it; `margin`: the writes' way to the
    // server (GainHistory::marginUsec). All zero before the first change; `count`: changes placed so far.
    struct Placement
    {
        int count = 0;
        double waitedSeconds = 0.0;
        double mixedAheadSeconds = 0.0;
        double marginSeconds = 0.0;
        double seconds() const { return waitedSeconds + mixedAheadSeconds + marginSeconds; }
    };
    static Placement latestPlacement();
    // Times the sound server found any queue of this process empty (tests: a gap heard is an underrun).
    static int underflowsInProcess();

    // What the sound server granted the playback stream (bytes of the stream's own format);
    // all zero on the null clock.
    struct ServerBuffer
    {
        uint32_t maxLength = 0;
        uint32_t targetLength = 0;
        uint32_t prebuffer = 0;
        uint32_t minimumRequest = 0;
        uint32_t bytesPerSecond = 0;
        bool float32 = false; // else signed 16-bit
    };
    ServerBuffer serverBuffer() const;

    // Tests only: speed factor of the null clock (1.0 = real time).
    static void setNullClockSpeed(double factor);
    // Tests only: the first sound enqueued after a cut waits until this long after the cut, as from a
    // player thread that a busy machine holds back (0: no wait).
    static void setJumpWriteHoldMs(int ms);
    // Tests only: how long after the latest cut its new sound reached the server, in ms (the hold above
    // and whatever a busy machine added to it).
    static double lastJumpWriteMs();

    struct Private;

private:
    OutputQueue();
    std::unique_ptr<Private> d;
};
