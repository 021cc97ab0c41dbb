#include "platform/OutputQueue.h"

#include "platform/GainHistory.h"
#include "platform/MixedAhead.h"
#include "platform/SeekCut.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pulse/pulseaudio.h>

using Clock = std::chrono::steady_clock;

namespace {

std::atomic<double> gNullSpeed{1.0};
std::atomic<int> gJumpWriteHoldMs{0};
std::atomic<double> gLastJumpWriteMs{0.0};

// A seek cuts what the server holds just ahead of what the sink has mixed (cutAhead; where, SeekCut): the old
// sound fades out there, then silence up to where the server's buffer ended. The new sound is written over
// that silence as soon as it is enqueued, whatever the server asks for, since the sink mixes the cut long
// before the server's next request; beyond it, writes wait for the requests as always. A new sound that
// comes late all the same fades in where the sink plays next, over the fade-out and silence the server
// holds before that (SeekCut::shape), never mid-wave.
//
// What a music player asks of the server: half a second, taken in requests of 150 ms, so that neither
// the server nor this process wakes often. With the latency adjusted the server splits the target:
// about 100 ms for the sink, 400 ms in the stream's own buffer, which carries the sound over a while
// in which this process is not scheduled. Pause and stop fade out, a seek cuts the stream just ahead of what
// the sink has mixed (cutAhead), and a change of the volume writes again what the server holds, so none of
// them waits for this buffer.
constexpr pa_usec_t kTargetUsec = 500 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kMinRequestUsec = 150 * PA_USEC_PER_MSEC;
// The lead: the stream stays corked until this much is queued (or every buffer is, or the data
// ended), at the start and again after an underrun. A paced stream delivers its sound just in time;
// without a lead the sink, which reads ahead, finds the stream empty again and again, and the
// server drops the late sound instead of delaying it.
constexpr pa_usec_t kLeadUsec = 500 * PA_USEC_PER_MSEC;
// Play-position polls: at the moment a buffer is due, never closer than this, never further
// apart than that while buffers wait.
constexpr pa_usec_t kMinPollUsec = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kMaxPollUsec = 200 * PA_USEC_PER_MSEC;
// A stopped stream's linger. After silence() the server holds the fade-out, then silence. Closed at once,
// the stream would leave its sink: one that rewinds takes back what it mixed (the sound before the fade
// with it), one that cannot ends the sound mid-wave. So the stream stays on the server, also once its
// queue is gone (closeStream), until the fade has been heard and kLingerSeconds more, since a sink's
// thread that runs late mixes it late; at most kMostLingerSeconds after the stop. Nothing waits for it:
// the process's mainloop closes it then. It plays silence meanwhile.
constexpr double kLingerSeconds = 0.2;
constexpr double kMostLingerSeconds = 1.2;
// A play position answer this old still places a change of the volume, a pause or a stop (the polls'
// longest wait and the answer's way).
constexpr pa_usec_t kRecentTimingUsec = kMaxPollUsec + 50 * PA_USEC_PER_MSEC;
// A change of the volume, mute, pause or stop is heard this soon where the sink's latency allows; its
// ramp is heard whole once half of it has played.
constexpr pa_usec_t kHeardWithinUsec = 100 * PA_USEC_PER_MSEC;
// The server's play position is known to a few ms only: a sink that mixes in blocks answers up to about
// 4 ms early or late by where in its block it was asked. A change aims that much before the above.
constexpr pa_usec_t kPositionSlackUsec = 5 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRampUsec = pa_usec_t(GainHistory::kRampSeconds * PA_USEC_PER_SEC);
// How long opening a stream waits for the server's answers.
constexpr pa_usec_t kAnswerUsec = 5 * PA_USEC_PER_SEC;
// A cut (a seek) asks where the sink stands, at most this long.
constexpr pa_usec_t kCutAnswerUsec = 200 * PA_USEC_PER_MSEC;

// OutputQueue::latestPlacement, underflowsInProcess.
std::mutex gPlacementLock;
OutputQueue::Placement gLatestPlacement;
std::atomic<int> gUnderflows{0};

bool nullRequested()
{
    return qgetenv("HALVANA_AUDIO") == "null";
}

void signalMainloop(pa_threaded_mainloop* ml)
{
    pa_threaded_mainloop_signal(ml, 0);
}

// One mainloop thread and one server connection for the whole process.
class PulseCore
{
public:
    static PulseCore& instance()
    {
        static PulseCore core;
        return core;
    }

    // Returns the mainloop with its lock held and a ready context, or null (no lock held).
    pa_threaded_mainloop* lockReady(pa_context** ctx)
    {
        std::lock_guard<std::mutex> guard(setupMutex);
        if (!ml) {
            ml = pa_threaded_mainloop_new();
            if (!ml || pa_threaded_mainloop_start(ml) < 0) {
                if (ml)
                    pa_threaded_mainloop_free(ml);
                ml = nullptr;
                return nullptr;
            }
        }
        pa_threaded_mainloop_lock(ml);
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
            *ctx = context;
            return ml;
        }
        dropContext();
        // A server that is not there refuses at once; one that is restarted is used within a second.
        if (lastFailure.time_since_epoch().count() != 0
            && Clock::now() - lastFailure < std::chrono::milliseconds(500)) {
            pa_threaded_mainloop_unlock(ml);
            return nullptr;
        }
        if (connect()) {
            *ctx = context;
            return ml;
        }
        dropContext();
        lastFailure = Clock::now();
        pa_threaded_mainloop_unlock(ml);
        return nullptr;
    }

    pa_threaded_mainloop* mainloop() const { return ml; }

private:
    PulseCore() = default;
    // Left running at exit on purpose: streams of late-deleted players may still use it.
    ~PulseCore() = default;

    static void stateCallback(pa_context*, void* user) { signalMainloop(static_cast<pa_threaded_mainloop*>(user)); }

    static void timeoutCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* self = static_cast<PulseCore*>(user);
        self->timedOut = true;
        signalMainloop(self->ml);
    }

    bool connect()
    {
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Halvana");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(ml), "Halvana", props);
        pa_proplist_free(props);
        if (!context)
            return false;
        pa_context_set_state_callback(context, stateCallback, ml);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        timedOut = false;
        pa_time_event* timer =
            pa_context_rttime_new(context, pa_rtclock_now() + 2 * PA_USEC_PER_SEC, timeoutCallback, this);
        bool ok = false;
        for (;;) {
            const pa_context_state_t st = pa_context_get_state(context);
            if (st == PA_CONTEXT_READY) {
                ok = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(st) || timedOut)
                break;
            pa_threaded_mainloop_wait(ml);
        }
        if (timer)
            pa_threaded_mainloop_get_api(ml)->time_free(timer);
        return ok;
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    std::mutex setupMutex;
    pa_threaded_mainloop* ml = nullptr;
    pa_context* context = nullptr;
    Clock::time_point lastFailure{};
    bool timedOut = false;
};

} // namespace

struct OutputQueue::Private
{
    struct Entry
    {
        OutputBuffer* buffer = nullptr;
        uint32_t size = 0;
        uint64_t endOffset = 0;       // stream bytes (the server's sample format) up to this buffer's end
        uint32_t written = 0;         // bytes of the buffer (float) written to the server
        Clock::time_point deadline{}; // null clock: when it has played
        Clock::time_point heardAt{};  // PulseAudio: when it will have been heard
    };

    OutputQueue* q = nullptr;
    Callback callback = nullptr;
    void* user = nullptr;
    StreamFormat format;
    double bytesPerSecond = 352800.0;
    std::vector<std::unique_ptr<OutputBuffer>> buffers;
    std::vector<std::unique_ptr<std::vector<char>>> memory;

    // Guarded by m (and, in PulseAudio mode, taken inside the mainloop lock).
    std::mutex m;
    std::condition_variable cv;
    std::deque<Entry> entries;
    uint64_t enqueuedBytes = 0;
    bool started = false;
    bool stopped = false;
    bool quitWorker = false;
    bool inCallback = false;
    Clock::time_point lastDeadline{};

    std::atomic<bool> nullMode{true};
    std::atomic<bool> failed{false};
    double lostUnplayed = 0.0; // what no server played: unplayed when it went away, enqueued since (m)
    std::thread worker;

    // PulseAudio mode.
    pa_threaded_mainloop* ml = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;
    pa_sample_spec sampleSpec{};
    pa_time_event* timer = nullptr;
    pa_operation* timingOp = nullptr; // kept, so that closing the stream can cancel its callback
    uint64_t lastPlayed = 0;
    Clock::time_point lastProgress{};
    bool pollArmed = false;
    bool building = true;      // corked until the lead is queued
    bool ending = false;       // no more data: play out whatever is queued
    bool triggered = false;    // the tail below the server's prebuffer was started
    uint64_t writtenBytes = 0; // stream bytes written to the server
    // Where the server's write index stands against writtenBytes after a cut (stream bytes, at most 0):
    // the next write goes back there.
    int64_t seekBack = 0;
    // After a cut the server holds the old sound's fade and then silence up to here (stream bytes): the
    // new sound goes over it as soon as it is enqueued, whatever the server asks for, or the sink plays
    // that silence.
    uint64_t silenceEnd = 0;
    // Where the latest cut lies and how its new sound starts (m).
    SeekCut seekCut;
    // When the latest cut was written, and whether its new sound is still to be enqueued (m): a test
    // holds that sound back (setJumpWriteHoldMs).
    Clock::time_point cutWrittenAt{};
    bool holdNextEnqueue = false;
    // How far ahead of what is heard the sink mixes, as the server's answers tell (mainloop lock).
    MixedAhead mixedAhead;
    uint64_t readIndex = 0; // stream bytes the server has taken, as last reported
    std::atomic<int> underflows{0};
    pa_usec_t lastDue = 0;          // the wait the last poll chose
    Clock::time_point lastAnswer{}; // the server's last answer (mainloop lock)
    // The play position's polls (mainloop lock): when the last one was asked, how long the last two
    // answers took, and when the stream last began or stopped playing (a cork, an uncork).
    Clock::time_point pollAsked{};
    uint64_t pollTookUsec[2] = {0, 0};
    Clock::time_point playChangedAt{};
    bool toS16 = false;      // the sink runs s16: convert here rather than in the server
    uint32_t frameBytes = 8; // of a buffer (float)
    uint32_t streamFrameBytes = 8;
    double streamBytesPerSecond = 352800.0;

    // The player's volume, applied to the samples as they are written (mainloop lock). The stream's
    // own volume on the server is the user's mixer's: never set here.
    OutputQueue::Volume volume;
    // What the server holds and has not handed to its sink, as enqueued (before the gain), and the
    // gain each frame was written with (m): a change of the volume writes it again.
    GainHistory gains;
    std::vector<float> gained;      // a write's samples times the gain (m)
    std::vector<int16_t> gainedS16; // the same for an s16 sink (m)
    pa_operation* gainOp = nullptr; // the timing asked for a change of the volume (mainloop lock)
    Clock::time_point gainAsked{};  // when it was asked
    Clock::time_point gainCalled{}; // when the change that asked was called
    bool silenced = false;          // silence() faded the sound out: stop() leaves the stream to play it
    pa_usec_t lingerUntil = 0;   // then the stream is closed no sooner than this (pa_rtclock_now; see kLingerSeconds)
    Clock::time_point quietAt{}; // when what the sink mixed of the stream has been heard, fade included (m)

    uint64_t streamBytes(uint32_t bufferBytes) const { return uint64_t(bufferBytes / frameBytes) * streamFrameBytes; }

    void armPoll(pa_usec_t delay)
    {
        if (!timer)
            return;
        pollArmed = delay != 0;
        pa_context_rttime_restart(ctx, timer, delay ? pa_rtclock_now() + delay : PA_USEC_INVALID);
    }

    Clock::duration durationOf(uint32_t bytes) const
    {
        const double speed = std::max(0.01, gNullSpeed.load());
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(bytes) / bytesPerSecond / speed));
    }

    // Null clock: each buffer ends at the later of the previous end and now, plus its length.
    void scheduleLocked(Entry& e, Clock::time_point now)
    {
        const Clock::time_point begin = std::max(lastDeadline, now);
        e.deadline = begin + durationOf(e.size);
        lastDeadline = e.deadline;
    }

    void startWorker()
    {
        if (!worker.joinable())
            worker = std::thread([this] { workerLoop(); });
    }

    void workerLoop()
    {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            if (quitWorker)
                return;
            if (!nullMode || !started || stopped || entries.empty()) {
                cv.wait(lock);
                continue;
            }
            const Clock::time_point due = entries.front().deadline;
            if (Clock::now() < due) {
                cv.wait_until(lock, due);
                continue;
            }
            Entry e = entries.front();
            entries.pop_front();
            inCallback = true;
            lock.unlock();
            callback(user, q, e.buffer);
            lock.lock();
            inCallback = false;
            cv.notify_all();
        }
    }

    // --- PulseAudio mode (all with the mainloop lock held) ---

    static void streamStateCallback(pa_stream* s, void* userData)
    {
        auto* self = static_cast<Private*>(userData);
        const pa_stream_state_t st = pa_stream_get_state(s);
        signalMainloop(self->ml);
        if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED)
            self->switchToNull();
    }

    static void writeCallback(pa_stream*, size_t, void* userData) { static_cast<Private*>(userData)->writeMore(); }

    static void timingCallback(pa_stream*, int success, void* userData)
    {
        auto* self = static_cast<Private*>(userData);
        self->releaseTimingRequest(false);
        if (success) {
            self->lastAnswer = Clock::now();
            self->pollTookUsec[1] = self->pollTookUsec[0];
            self->pollTookUsec[0] = usecSince(self->pollAsked);
            bool plays = false;
            {
                std::lock_guard<std::mutex> lock(self->m);
                plays = self->started && !self->building;
            }
            self->noteMixedAhead(plays);
            self->checkPlayed();
        }
    }

    static void timerCallback(pa_mainloop_api* api, pa_time_event*, const struct timeval*, void* userData)
    {
        Q_UNUSED(api)
        auto* self = static_cast<Private*>(userData);
        if (self->nullMode)
            return;
        if (!self->timingOp && self->stream && pa_stream_get_state(self->stream) == PA_STREAM_READY) {
            // Fresh timing from the server; no interpolation, which runs ahead while a sink has not
            // started consuming yet.
            self->timingOp = pa_stream_update_timing_info(self->stream, timingCallback, self);
            self->pollAsked = Clock::now();
        }
        // The answer arms the next poll; this one only covers a lost answer.
        self->armPoll(kMaxPollUsec);
    }

    void writeMore()
    {
        if (nullMode || !stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        size_t writable = pa_stream_writable_size(stream);
        if (writable == size_t(-1))
            return;
        std::lock_guard<std::mutex> lock(m);
        if (stopped)
            return;
        if (writtenBytes < silenceEnd) {
            // Over the cut's silence: at once, however little the server asks for.
            writable += size_t(silenceEnd - writtenBytes);
        } else {
            // Sizeable writes: a remainder smaller than a request waits for the server's next
            // request, which comes while it still holds most of its buffer.
            const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
            if (attr && writable < attr->minreq)
                return;
        }
        for (Entry& e : entries) {
            if (writable < streamFrameBytes)
                break;
            if (e.written >= e.size)
                continue;
            const size_t frames = std::min<size_t>(writable / streamFrameBytes, (e.size - e.written) / frameBytes);
            char* from = static_cast<char*>(e.buffer->data) + e.written;
            if (seekCut.awaitsFirstWrite())
                placeJumpStart();
            seekCut.shape(reinterpret_cast<float*>(from), frames, writtenBytes);
            if (!writeOutLocked(reinterpret_cast<const float*>(from), frames, writtenBytes, seekBack))
                return;
            const size_t n = frames * streamFrameBytes;
            seekBack = 0;
            e.written += uint32_t(n / streamFrameBytes * frameBytes);
            writtenBytes += n;
            writable -= n;
        }
        triggerTailLocked();
    }

    bool allWrittenLocked() const
    {
        for (const Entry& e : entries)
            if (e.written < e.size)
                return false;
        return true;
    }

    // At the end of the data the server's prebuffer may hold back a tail shorter than itself.
    void triggerTailLocked()
    {
        if (!ending || triggered || building || !allWrittenLocked())
            return;
        triggered = true;
        pa_operation* op = pa_stream_trigger(stream, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
    }

    // Uncorks once the lead is queued: enough sound, every buffer queued (the writer can give no
    // more), or the end of the data.
    void releaseLeadLocked()
    {
        if (!building || !started || stopped || nullMode)
            return;
        const uint64_t ahead = enqueuedBytes > readIndex ? enqueuedBytes - readIndex : 0;
        const uint64_t lead = uint64_t(double(kLeadUsec) * streamBytesPerSecond / PA_USEC_PER_SEC);
        size_t waiting = 0; // buffers with sound the server has not taken
        for (const Entry& e : entries)
            waiting += e.endOffset > readIndex ? 1 : 0;
        if (!ending && ahead < lead && waiting < buffers.size())
            return;
        building = false;
        cork(false);
        triggerTailLocked();
    }

    // The sink found the stream empty: cork and build the lead again, rather than feed the sink
    // just in time from now on.
    static void underflowCallback(pa_stream*, void* userData)
    {
        auto* self = static_cast<Private*>(userData);
        std::lock_guard<std::mutex> lock(self->m);
        ++self->underflows;
        ++gUnderflows;
        if (self->stopped || !self->started || self->building)
            return;
        if (self->ending) {
            // The server waits for its prebuffer again: start what is left of the tail.
            self->triggered = false;
            self->triggerTailLocked();
            return;
        }
        self->building = true;
        self->readIndex = std::max(self->readIndex, self->writtenBytes);
        self->cork(true);
        self->releaseLeadLocked();
    }

    // As the server converts (so what is heard stays the same).
    static void toS16Samples(const float* in, int16_t* out, size_t samples)
    {
        for (size_t i = 0; i < samples; ++i)
            out[i] = int16_t(qBound(-32768L, lrintf(in[i] * 32768.0f), 32767L));
    }

    static uint64_t usecSince(Clock::time_point t)
    {
        return uint64_t(
            std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count()));
    }

    static uint64_t nowUsec()
    {
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
    }

    // A timing answer came; `plays`: the stream was started and not corked (m's figures). The answer's
    // transport is no part of how far the sink mixes: it grows with the load, and the margins already
    // cover the writes' way to the server (counted twice, a change was heard past 0.1 s under load).
    void noteMixedAhead(bool plays)
    {
        if (!stream)
            return;
        const pa_timing_info* ti = pa_stream_get_timing_info(stream);
        if (ti && !ti->read_index_corrupt)
            mixedAhead.note(nowUsec(), ti->sink_usec, plays && ti->playing);
    }

    // How far ahead of what is heard the sink mixes now (mainloop lock).
    pa_usec_t mixedAheadUsec() const { return mixedAhead.usec(nowUsec()); }
    // The most the sink mixes ahead: as seen, and as configured (mainloop lock).
    pa_usec_t sinkLatencyUsec() const
    {
        pa_usec_t latency = mixedAheadUsec();
        const pa_timing_info* ti = stream ? pa_stream_get_timing_info(stream) : nullptr;
        if (ti && !ti->read_index_corrupt)
            latency = std::max(latency, ti->configured_sink_usec);
        return latency;
    }
    static Clock::duration durationOfSeconds(double seconds)
    {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // The same in stream bytes, whole frames.
    uint64_t mixedAheadBytes() const
    {
        return uint64_t(double(mixedAheadUsec()) * streamBytesPerSecond / PA_USEC_PER_SEC) / streamFrameBytes
               * streamFrameBytes;
    }

    static SeekCut::Timing timingOf(const pa_timing_info* ti)
    {
        SeekCut::Timing t;
        t.readIndex = ti->read_index;
        t.sinkUsec = ti->sink_usec;
        t.playing = ti->playing != 0;
        t.ageUsec = pa_timeval_age(&ti->timestamp);
        return t;
    }

    // The stream beside a timing answer. m held.
    SeekCut::Stream streamNow() const
    {
        SeekCut::Stream s;
        s.readIndex = readIndex;
        s.plays = started && !building;
        s.mixedAheadUsec = mixedAheadUsec();
        return s;
    }

    // The stream bytes where an entry's sound begins.
    uint64_t startOf(const Entry& e) const { return e.endOffset - streamBytes(e.size); }

    // Up to `frames` frames of the sound enqueued from stream byte `at` on (as enqueued: float,
    // interleaved). m held.
    std::vector<float> enqueuedFrom(uint64_t at, uint32_t frames) const
    {
        const uint32_t channels = frameBytes / 4;
        std::vector<float> out;
        for (const Entry& e : entries) {
            if (out.size() >= size_t(frames) * channels)
                break;
            if (e.endOffset <= at)
                continue;
            const uint64_t start = startOf(e);
            const uint64_t first = at > start ? (at - start) / streamFrameBytes : 0;
            const uint64_t count = e.size / frameBytes;
            const float* data = static_cast<const float*>(e.buffer->data);
            for (uint64_t f = first; f < count && out.size() < size_t(frames) * channels; ++f)
                out.insert(out.end(), data + f * channels, data + (f + 1) * channels);
        }
        return out;
    }

    // The last frame enqueued, where one is still held. m held.
    std::vector<float> lastFrame() const
    {
        if (entries.empty() || entries.back().size < frameBytes)
            return {};
        const Entry& e = entries.back();
        const float* data = static_cast<const float*>(e.buffer->data);
        const uint32_t channels = frameBytes / 4;
        const uint32_t last = e.size / frameBytes - 1;
        return std::vector<float>(data + last * channels, data + (last + 1) * channels);
    }

    // The jump's first sound is about to be written at the cut (writtenBytes). Where the sink may have
    // mixed past the cut by now (the write came late: a busy machine), its first frames would be dropped
    // and it would start mid-wave: it fades in where the sink plays next instead (SeekCut). Mainloop lock
    // and m held.
    void placeJumpStart()
    {
        const pa_timing_info* ti = pa_stream_get_timing_info(stream);
        const SeekCut::Timing t = ti && !ti->read_index_corrupt ? timingOf(ti) : SeekCut::Timing();
        seekCut.placeStart(ti && !ti->read_index_corrupt ? &t : nullptr, streamNow(), writtenBytes);
    }

    // The sound past the cut goes (SeekCut::cutPoint): entries after it are handed back (returned in
    // `dropped`), the one it falls in ends there, and what the server holds past it becomes the old sound
    // fading out over `fadeFrames`, then silence, until the new sound is written over it from the cut on
    // (the writes go back there). Mainloop lock held.
    std::vector<float> cutAt(const pa_timing_info* ti, uint32_t fadeFrames, std::vector<OutputBuffer*>* dropped)
    {
        std::lock_guard<std::mutex> lock(m);
        const uint64_t cut = seekCut.cutPoint(timingOf(ti), streamNow());
        if (cut >= enqueuedBytes)
            return lastFrame();
        std::vector<float> tail = enqueuedFrom(cut, fadeFrames);
        for (auto it = entries.begin(); it != entries.end();) {
            if (startOf(*it) >= cut) {
                dropped->push_back(it->buffer);
                it = entries.erase(it);
                continue;
            }
            if (it->endOffset > cut) {
                it->size = uint32_t((cut - startOf(*it)) / streamFrameBytes) * frameBytes;
                it->written = std::min(it->written, it->size);
                it->endOffset = cut;
            }
            ++it;
        }
        enqueuedBytes = cut;
        const uint64_t serverEnd = uint64_t(int64_t(writtenBytes) - seekBack);
        if (serverEnd > cut && stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
            const size_t frames = size_t((serverEnd - cut) / streamFrameBytes);
            const std::vector<float> ending = seekCut.ending(tail, frames, fadeFrames);
            const int64_t back = int64_t(cut) - int64_t(serverEnd);
            writeOutLocked(ending.data(), frames, cut, back);
            // The server's write index is back at serverEnd: the next write goes to the cut.
            writtenBytes = std::min(writtenBytes, cut);
            seekBack = int64_t(writtenBytes) - int64_t(serverEnd);
            silenceEnd = serverEnd;
            seekCut.cutWritten(cut, ending, fadeFrames);
            cutWrittenAt = Clock::now();
            holdNextEnqueue = true;
        } else {
            writtenBytes = std::min(writtenBytes, cut);
            seekCut.clear();
        }
        return tail;
    }

    // A buffer is heard once the server has taken its last byte from the stream and the sink's
    // latency at that moment has passed. (The sink latency reported later may grow once the
    // stream runs dry, which would hold the last buffer back for seconds.)
    void checkPlayed()
    {
        if (nullMode || !stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        const pa_timing_info* ti = pa_stream_get_timing_info(stream);
        if (!ti || ti->read_index_corrupt)
            return;
        const uint64_t consumed = ti->read_index > 0 ? uint64_t(ti->read_index) : 0;
        const auto sinkLatency = std::chrono::microseconds(ti->sink_usec + ti->transport_usec);
        std::vector<OutputBuffer*> done;
        bool allWritten = true;
        pa_usec_t next = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            if (stopped || !started) {
                armPoll(0);
                return;
            }
            const bool progressed = consumed != lastPlayed;
            const Clock::time_point now = Clock::now();
            readIndex = consumed;
            releaseLeadLocked();
            for (size_t i = 0; i < entries.size(); ++i) {
                Entry& e = entries[i];
                if (e.written < e.size || e.endOffset > consumed)
                    break;
                if (e.heardAt != Clock::time_point())
                    continue;
                // Taken by the server: the writer may fill it again, so the lead beyond the sink's
                // read is all three buffers. The last one (every one, once the data has ended) goes
                // back when heard, so the end of a file is heard before the output closes.
                const bool last = ending || i + 1 == entries.size();
                e.heardAt = last ? now + std::min<Clock::duration>(sinkLatency, std::chrono::seconds(2)) : now;
            }
            while (!entries.empty() && entries.front().heardAt != Clock::time_point()
                   && entries.front().heardAt <= now) {
                done.push_back(entries.front().buffer);
                entries.pop_front();
            }
            for (const Entry& e : entries)
                allWritten = allWritten && e.written >= e.size;
            if (consumed != lastPlayed || entries.empty()) {
                lastPlayed = consumed;
                lastProgress = now;
            } else if (ending && !building && allWritten && now - lastProgress > std::chrono::milliseconds(200)) {
                // The end of the data stands still below the prebuffer: play it anyway.
                pa_operation* op = pa_stream_trigger(stream, nullptr, nullptr);
                if (op)
                    pa_operation_unref(op);
                lastProgress = now;
            }
            next = nextPollLocked(consumed, progressed, now);
        }
        armPoll(next);
        for (OutputBuffer* b : done)
            callback(user, q, b);
    }

    // When the front buffer is due: heard at its moment, or consumed at the stream's rate. A sink
    // that consumes in blocks makes that early: without progress the wait doubles. 0 when
    // nothing waits (enqueue arms the next poll).
    pa_usec_t nextPollLocked(uint64_t consumed, bool progressed, Clock::time_point now)
    {
        if (entries.empty()) {
            lastDue = 0;
            return 0;
        }
        const Entry& front = entries.front();
        pa_usec_t due;
        if (front.heardAt != Clock::time_point()) {
            due = pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(front.heardAt - now).count());
        } else {
            const uint64_t left = front.endOffset > consumed ? front.endOffset - consumed : 0;
            due = pa_usec_t(double(left) * PA_USEC_PER_SEC / streamBytesPerSecond);
            if (!progressed && lastDue)
                due = std::max(due, 2 * lastDue);
        }
        lastDue = std::min(std::max(due, kMinPollUsec), kMaxPollUsec);
        return lastDue;
    }

    // The server went away: hand back every buffer and go on with the null clock.
    void switchToNull()
    {
        if (nullMode)
            return;
        std::vector<OutputBuffer*> returned;
        {
            std::lock_guard<std::mutex> lock(m);
            failed = true;
            nullMode = true;
            // The position stays where the server last said it was: nothing after it was heard.
            lostUnplayed = double(enqueuedBytes - std::min(readIndex, enqueuedBytes)) / streamBytesPerSecond;
            if (!stopped)
                for (const Entry& e : entries)
                    returned.push_back(e.buffer);
            entries.clear();
            lastDeadline = Clock::now();
            startWorker();
        }
        if (timer) {
            pa_threaded_mainloop_get_api(ml)->time_free(timer);
            timer = nullptr;
        }
        for (OutputBuffer* b : returned)
            callback(user, q, b);
    }

    static void sinkInfoCallback(pa_context*, const pa_sink_info* info, int eol, void* userData)
    {
        auto* self = static_cast<Private*>(userData);
        if (!eol && info) {
            self->toS16 = info->sample_spec.format == PA_SAMPLE_S16LE;
        }
        signalMainloop(self->ml);
    }

    struct WaitDeadline
    {
        pa_threaded_mainloop* ml = nullptr;
        bool passed = false;
    };
    static void deadlineCallback(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user)
    {
        auto* deadline = static_cast<WaitDeadline*>(user);
        deadline->passed = true;
        signalMainloop(deadline->ml);
    }

    // Waits on the mainloop (its lock held) until done() or the time is up; false when it is up. A
    // server that stands still (not scheduled, stopped) answers nothing, and the writer must not wait
    // for it for ever.
    template <class Done>
    bool waitFor(Done done, pa_usec_t usec)
    {
        WaitDeadline deadline{ml, false};
        pa_time_event* timer = pa_context_rttime_new(ctx, pa_rtclock_now() + usec, deadlineCallback, &deadline);
        bool ok = true;
        while (!done()) {
            if (deadline.passed) {
                ok = false;
                break;
            }
            pa_threaded_mainloop_wait(ml);
        }
        if (timer)
            pa_threaded_mainloop_get_api(ml)->time_free(timer);
        return ok;
    }

    // The sink the stream is sent to: the one PULSE_SINK names now (as the client library would read it,
    // but at every stream, not once per connection), else the server's default.
    QByteArray targetSink;

    // That sink's sample format: a stream of the same format needs no conversion there. (A stream the
    // server routes or moves elsewhere is converted there.)
    void readSinkFormat()
    {
        toS16 = false;
        const QByteArray name = targetSink.isEmpty() ? QByteArrayLiteral("@DEFAULT_SINK@") : targetSink;
        pa_operation* op = pa_context_get_sink_info_by_name(ctx, name.constData(), sinkInfoCallback, this);
        if (!op)
            return;
        if (!waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kAnswerUsec))
            pa_operation_cancel(op);
        pa_operation_unref(op);
    }

    bool openStream()
    {
        targetSink = qgetenv("PULSE_SINK");
        readSinkFormat();
        sampleSpec.format = toS16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
        sampleSpec.rate = uint32_t(format.sampleRate);
        sampleSpec.channels = uint8_t(format.channelsPerFrame);
        frameBytes = 4 * uint32_t(format.channelsPerFrame);
        streamFrameBytes = uint32_t(pa_frame_size(&sampleSpec));
        streamBytesPerSecond = double(pa_bytes_per_second(&sampleSpec));
        seekCut = SeekCut(streamBytesPerSecond, streamFrameBytes, frameBytes / 4,
                          uint32_t(std::max(1.0, format.sampleRate / 200.0))); // 5 ms
        gains.setFormat(uint32_t(format.channelsPerFrame), format.sampleRate);
        stream = pa_stream_new(ctx, "Halvana", &sampleSpec, nullptr);
        if (!stream)
            return false;
        pa_stream_set_state_callback(stream, streamStateCallback, this);
        pa_stream_set_write_callback(stream, writeCallback, this);
        pa_stream_set_underflow_callback(stream, underflowCallback, this);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(kTargetUsec, &sampleSpec));
        // The server's default, its whole buffer: after an underrun it waits for a full buffer
        // rather than start again on the first piece (the queue corks it meanwhile).
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(pa_usec_to_bytes(kMinRequestUsec, &sampleSpec));
        attr.fragsize = uint32_t(-1);
        // No volume and no mute: the stream's own volume belongs to the user's mixer (and what the
        // server restores for Halvana); the player's level is in the samples.
        const pa_stream_flags_t flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        nullMode = false; // state callbacks during connect may switch back
        if (pa_stream_connect_playback(stream, targetSink.isEmpty() ? nullptr : targetSink.constData(), &attr, flags,
                                       nullptr, nullptr)
            < 0)
            return false;
        const bool answered = waitFor(
            [this] {
                const pa_stream_state_t st = pa_stream_get_state(stream);
                return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
            },
            kAnswerUsec);
        if (!answered || pa_stream_get_state(stream) != PA_STREAM_READY)
            return false;
        // Disarmed after its first poll until buffers wait.
        timer = pa_context_rttime_new(ctx, pa_rtclock_now() + kMaxPollUsec, timerCallback, this);
        pollArmed = true;
        lastAnswer = Clock::now();
        return !nullMode;
    }

    // The server's answer to a timing request may still arrive after the stream was disconnected
    // (until the server confirms that): a cancelled request calls nobody back.
    void releaseTimingRequest(bool cancel)
    {
        if (!timingOp)
            return;
        if (cancel)
            pa_operation_cancel(timingOp);
        pa_operation_unref(timingOp);
        timingOp = nullptr;
    }

    void closeStream()
    {
        releaseTimingRequest(true);
        if (gainOp) {
            pa_operation_cancel(gainOp);
            pa_operation_unref(gainOp);
            gainOp = nullptr;
        }
        if (timer) {
            pa_threaded_mainloop_get_api(ml)->time_free(timer);
            timer = nullptr;
        }
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(stream, nullptr, nullptr);
            const pa_usec_t now = pa_rtclock_now();
            if (silenced && lingerUntil > now && pa_stream_get_state(stream) == PA_STREAM_READY
                && pa_context_rttime_new(ctx, lingerUntil, closeLater, stream)) {
                // It lingers (kLingerSeconds).
            } else if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
                // The server has not answered yet (it stands still): once it does, the stream it
                // makes is withdrawn, rather than left corked and empty on the server.
                pa_stream_set_state_callback(stream, withdrawWhenAnswered, nullptr);
            } else {
                pa_stream_set_state_callback(stream, nullptr, nullptr);
                if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                    pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
            stream = nullptr;
        }
    }

    static void closeLater(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* userData)
    {
        auto* s = static_cast<pa_stream*>(userData);
        api->time_free(event);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
            pa_stream_disconnect(s);
        pa_stream_unref(s);
    }

    // A stream given up while the server was being asked for it: disconnected once it is made,
    // released once it is gone (also when the connection to the server goes first).
    static void withdrawWhenAnswered(pa_stream* s, void*)
    {
        const pa_stream_state_t st = pa_stream_get_state(s);
        if (st == PA_STREAM_READY) {
            pa_stream_disconnect(s);
        } else if (!PA_STREAM_IS_GOOD(st)) {
            pa_stream_set_state_callback(s, nullptr, nullptr);
            pa_stream_unref(s);
        }
    }

    // --- volume and play position (additive to the above; mainloop lock held) ---

    // The gain the samples are written with: the volume, 0 when muted.
    float targetGain() const { return volume.muted ? 0.0f : std::max(0.0f, volume.gain); }

    // How far ahead of what is heard the sink mixes as it runs now (fresh timing): its configured
    // latency, which a sink that mixes in blocks fills at once, or more where the server says so now
    // or said so in the last seconds of playing (a sink's thread that woke late mixed what it missed
    // and its latency at once). (The most ever seen would keep a sink's latency from before the
    // stream lowered it.)
    pa_usec_t mixingAheadUsec(const pa_timing_info* ti) const
    {
        return std::max<pa_usec_t>({ti->configured_sink_usec, ti->sink_usec, mixedAheadUsec()});
    }

    uint64_t framesOf(pa_usec_t usec) const
    {
        return uint64_t(double(usec) * format.sampleRate / PA_USEC_PER_SEC + 0.5);
    }

    // Sends gained samples (`frames` frames) to the server at `offset` bytes from its write index, in the
    // stream's format. m held.
    bool sendLocked(const float* out, size_t frames, int64_t offset)
    {
        const size_t samples = frames * (frameBytes / 4);
        if (toS16) {
            gainedS16.resize(samples);
            toS16Samples(out, gainedS16.data(), samples);
            return pa_stream_write(stream, gainedS16.data(), samples * 2, nullptr, offset, PA_SEEK_RELATIVE) >= 0;
        }
        return pa_stream_write(stream, out, samples * 4, nullptr, offset, PA_SEEK_RELATIVE) >= 0;
    }

    // Writes frames of sound as enqueued (before the gain) to the server at stream byte `at`, which lies
    // `offset` bytes from the server's write index: times the gain (GainHistory: ramped from the one
    // written just before, clipped at full scale), in the stream's format. Kept for a later change. m held.
    bool writeOutLocked(const float* pre, size_t frames, uint64_t at, int64_t offset)
    {
        if (frames == 0)
            return true;
        // Only what the server has not handed to its sink may be written again.
        gains.forgetBefore(readIndex / streamFrameBytes);
        gained.resize(frames * (frameBytes / 4));
        gains.write(pre, frames, at / streamFrameBytes, targetGain(), gained.data());
        return sendLocked(gained.data(), frames, offset);
    }

    // A change of the volume: what the server holds is written again with the new gain, ramped from
    // the old one, from past what the sink may have mixed by the time the writes arrive (the heard
    // position, what the sink mixes ahead, a margin):
    // a sink that cannot take back what it mixed (PipeWire's, a null sink without rewinds) plays that
    // first, and would otherwise jump into the ramp or past it. `answerUsec`: how long the timing
    // answer took; `waitedUsec`: how long the change waited since it was called (the library's lock, and
    // the answer where it was asked for).
    // Returns where the new gain begins (stream bytes).
    uint64_t regainLocked(const pa_timing_info* ti, uint64_t answerUsec, uint64_t waitedUsec)
    {
        const pa_usec_t aheadUsec = mixingAheadUsec(ti);
        const uint64_t ahead = framesOf(aheadUsec);
        // The writes may take what is left of the time a change may take to be heard: on a busy machine
        // they come late, and where the sink cannot take back what it mixed, a write that comes after
        // the sink mixed its place steps there.
        // The change's own wait (for the sound library's lock, for an answer) counts against that time,
        // and so does what the play position may be off.
        const uint64_t spent = aheadUsec + kRampUsec + kPositionSlackUsec + waitedUsec;
        const uint64_t marginUsec = std::max<uint64_t>(GainHistory::marginUsec(answerUsec),
                                                       kHeardWithinUsec > spent ? kHeardWithinUsec - spent : 0);
        std::lock_guard<std::mutex> lock(m);
        const uint64_t heard = seekCut.heardAt(timingOf(ti)) / streamFrameBytes;
        const uint64_t read = std::max<uint64_t>(uint64_t(std::max<int64_t>(ti->read_index, 0)), readIndex);
        const uint64_t fromFrame = GainHistory::rewriteStart(heard, read / streamFrameBytes, ahead,
                                                             framesOf(marginUsec), started && !building);
        notePlacement(std::max(heard + ahead, read / streamFrameBytes) - heard, marginUsec, waitedUsec);
        const uint64_t from = std::max(fromFrame, gains.begin()) * streamFrameBytes;
        const uint64_t end = gains.end() * streamFrameBytes;
        if (stopped || from >= end)
            return from;
        const size_t frames = gains.rewrite(from / streamFrameBytes, targetGain(), &gained);
        const int64_t serverIndex = int64_t(writtenBytes) - seekBack;
        if (frames && sendLocked(gained.data(), frames, int64_t(from) - serverIndex))
            seekBack = int64_t(writtenBytes) - int64_t(end); // the next write goes back to the sound's end
        return from;
    }

    // For OutputQueue::latestPlacement: `aheadFrames` past the heard position, the margin and the wait.
    void notePlacement(uint64_t aheadFrames, uint64_t marginUsec, uint64_t waitedUsec) const
    {
        std::lock_guard<std::mutex> lock(gPlacementLock);
        ++gLatestPlacement.count;
        gLatestPlacement.waitedSeconds = double(waitedUsec) / PA_USEC_PER_SEC;
        gLatestPlacement.mixedAheadSeconds = double(aheadFrames) / format.sampleRate;
        gLatestPlacement.marginSeconds = double(marginUsec) / PA_USEC_PER_SEC;
    }

    static void regainCallback(pa_stream*, int success, void* userData)
    {
        auto* self = static_cast<Private*>(userData);
        if (self->gainOp) {
            pa_operation_unref(self->gainOp);
            self->gainOp = nullptr;
        }
        const pa_timing_info* ti = success && self->stream ? pa_stream_get_timing_info(self->stream) : nullptr;
        if (ti && !ti->read_index_corrupt) {
            self->lastAnswer = Clock::now();
            self->regainLocked(ti, usecSince(self->gainAsked), usecSince(self->gainCalled));
        }
    }

    // The volume changed: what the server holds is written again, at once where the last poll still
    // tells where its sink plays, else once the server says so. Nothing waits for the answer; the
    // writes meanwhile take the new gain already.
    void applyVolume(Clock::time_point called)
    {
        if (nullMode || !stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        if (const pa_timing_info* ti = recentTiming()) {
            regainLocked(ti, recentAnswerUsec(), usecSince(called));
            return;
        }
        if (gainOp)
            return;
        gainCalled = called;
        gainAsked = Clock::now();
        gainOp = pa_stream_update_timing_info(stream, regainCallback, this);
    }

    // The play position's last answer, where it still tells where the sink plays: the stream played
    // then and has neither stopped nor begun since, and the answer is younger than the polls' longest
    // wait. A change placed from it goes out at once rather than after a question's way there and back,
    // which a busy machine makes long. Null where it does not hold. Mainloop lock.
    const pa_timing_info* recentTiming()
    {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY || lastAnswer <= playChangedAt)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(m);
            if (!started || building || stopped)
                return nullptr;
        }
        const pa_timing_info* ti = pa_stream_get_timing_info(stream);
        if (!ti || ti->read_index_corrupt || !ti->playing || pa_timeval_age(&ti->timestamp) > kRecentTimingUsec)
            return nullptr;
        return ti;
    }

    // How long the server took to answer lately: the writes of a change take about as long to arrive.
    uint64_t recentAnswerUsec() const { return std::max(pollTookUsec[0], pollTookUsec[1]); }

    // Enqueued and not yet heard: what the sink has not read, the sink's latency, less the time
    // the sink has played since the server last reported.
    double unplayedSecondsLocked()
    {
        uint64_t enqueued = 0;
        uint64_t written = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            enqueued = enqueuedBytes;
            written = writtenBytes;
        }
        const double total = double(enqueued) / streamBytesPerSecond;
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return 0.0;
        const pa_timing_info* ti = pa_stream_get_timing_info(stream);
        if (!ti || ti->read_index_corrupt)
            return total - double(std::min(readIndex, enqueued)) / streamBytesPerSecond;
        // The timestamp is when the server took the figures, so their age already covers the
        // request's way there: taking the transport off as well put the position early by it.
        double heard = double(std::max<int64_t>(ti->read_index, 0)) / streamBytesPerSecond
                       - double(ti->sink_usec) / PA_USEC_PER_SEC;
        if (ti->playing)
            heard += double(pa_timeval_age(&ti->timestamp)) / PA_USEC_PER_SEC;
        heard = std::min(heard, double(written) / streamBytesPerSecond);
        return std::max(0.0, total - std::max(0.0, heard));
    }

    double nullUnplayedSeconds()
    {
        std::lock_guard<std::mutex> lock(m);
        if (failed)
            return lostUnplayed;
        if (stopped)
            return 0.0;
        if (started) {
            const Clock::duration left = lastDeadline - Clock::now();
            return std::max(0.0, std::chrono::duration<double>(left).count() * std::max(0.01, gNullSpeed.load()));
        }
        double total = 0.0;
        for (const Entry& e : entries)
            total += double(e.size) / bytesPerSecond;
        return total;
    }

    void cork(bool on)
    {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        playChangedAt = Clock::now();
        pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
    }
};

OutputQueue::OutputQueue()
    : d(new Private)
{ }

std::unique_ptr<OutputQueue> OutputQueue::create(const StreamFormat& format, Callback callback, void* user,
                                                 PlatformStatus* status)
{
    return create(format, callback, user, Volume(), status);
}

std::unique_ptr<OutputQueue> OutputQueue::create(const StreamFormat& format, Callback callback, void* user,
                                                 const Volume& volume, PlatformStatus* status)
{
    auto fail = [&](PlatformStatus s) {
        if (status)
            *status = s;
        return std::unique_ptr<OutputQueue>();
    };
    if (!callback || format.formatId != kFormatLinearPCM || !(format.formatFlags & kFormatFlagIsFloat)
        || format.bitsPerChannel != 32 || (format.formatFlags & kFormatFlagIsNonInterleaved) || format.sampleRate < 1000
        || format.channelsPerFrame < 1 || format.channelsPerFrame > 8)
        return fail(kPlatformErrUnsupported);
    std::unique_ptr<OutputQueue> queue(new OutputQueue);
    Private* p = queue->d.get();
    p->q = queue.get();
    p->callback = callback;
    p->user = user;
    p->format = format;
    p->bytesPerSecond = format.sampleRate * format.channelsPerFrame * 4.0;
    p->lastDeadline = Clock::now();
    p->volume = volume;

    if (!nullRequested()) {
        pa_context* ctx = nullptr;
        if (pa_threaded_mainloop* ml = PulseCore::instance().lockReady(&ctx)) {
            p->ml = ml;
            p->ctx = ctx;
            if (!p->openStream()) {
                p->closeStream();
                p->nullMode = true;
            }
            pa_threaded_mainloop_unlock(ml);
        }
        // No server answered: nobody hears what this queue plays, as after a server lost under it.
        if (p->nullMode)
            p->failed = true;
    }
    if (p->nullMode) {
        std::lock_guard<std::mutex> lock(p->m);
        p->startWorker();
    }
    if (status)
        *status = kPlatformOk;
    return queue;
}

OutputQueue::~OutputQueue()
{
    if (d->ml) {
        pa_threaded_mainloop_lock(d->ml);
        {
            std::lock_guard<std::mutex> lock(d->m);
            d->stopped = true;
            d->entries.clear();
        }
        d->closeStream();
        pa_threaded_mainloop_unlock(d->ml);
    }
    {
        std::unique_lock<std::mutex> lock(d->m);
        d->stopped = true;
        d->quitWorker = true;
        d->entries.clear();
        d->cv.notify_all();
    }
    if (d->worker.joinable())
        d->worker.join();
}

PlatformStatus OutputQueue::allocateBuffer(uint32_t capacity, OutputBuffer** buffer)
{
    if (!buffer || capacity == 0)
        return kPlatformErrParam;
    auto mem = std::make_unique<std::vector<char>>(capacity, 0);
    auto buf = std::make_unique<OutputBuffer>();
    buf->data = mem->data();
    buf->capacity = capacity;
    *buffer = buf.get();
    d->memory.push_back(std::move(mem));
    d->buffers.push_back(std::move(buf));
    return kPlatformOk;
}

PlatformStatus OutputQueue::enqueue(OutputBuffer* buffer)
{
    if (!buffer || buffer->byteSize > buffer->capacity)
        return kPlatformErrParam;
    Private::Entry e;
    e.buffer = buffer;
    e.size = buffer->byteSize;
    // The first sound after a cut: a test may hold it back, and how late it reaches the server is kept
    // for the tests.
    Clock::time_point cutAt{};
    if (const int hold = gJumpWriteHoldMs.load()) {
        {
            std::lock_guard<std::mutex> lock(d->m);
            if (d->holdNextEnqueue)
                cutAt = d->cutWrittenAt;
            d->holdNextEnqueue = false;
        }
        if (cutAt != Clock::time_point())
            std::this_thread::sleep_until(cutAt + std::chrono::milliseconds(hold));
    }
    if (!d->nullMode && d->ml) {
        pa_threaded_mainloop_lock(d->ml);
        if (!d->nullMode) {
            {
                std::lock_guard<std::mutex> lock(d->m);
                if (d->stopped) {
                    pa_threaded_mainloop_unlock(d->ml);
                    return kPlatformErrState;
                }
                if (d->holdNextEnqueue) {
                    cutAt = d->cutWrittenAt;
                    d->holdNextEnqueue = false;
                }
                // Whole frames only: the server takes nothing else.
                e.size -= e.size % d->frameBytes;
                d->enqueuedBytes += d->streamBytes(e.size);
                e.endOffset = d->enqueuedBytes;
                d->entries.push_back(e);
            }
            d->writeMore();
            if (cutAt != Clock::time_point())
                gLastJumpWriteMs = std::chrono::duration<double, std::milli>(Clock::now() - cutAt).count();
            {
                std::lock_guard<std::mutex> lock(d->m);
                d->releaseLeadLocked();
            }
            if (!d->pollArmed && d->started)
                d->armPoll(kMinPollUsec);
            pa_threaded_mainloop_unlock(d->ml);
            return kPlatformOk;
        }
        pa_threaded_mainloop_unlock(d->ml);
    }
    std::lock_guard<std::mutex> lock(d->m);
    if (d->stopped)
        return kPlatformErrState;
    if (d->failed)
        d->lostUnplayed += double(e.size) / d->bytesPerSecond; // no server plays it either
    if (d->started)
        d->scheduleLocked(e, Clock::now());
    d->entries.push_back(e);
    d->cv.notify_all();
    return kPlatformOk;
}

PlatformStatus OutputQueue::start()
{
    {
        // Started once: a later call leaves the lead and the polls as they are.
        std::lock_guard<std::mutex> lock(d->m);
        if (d->started)
            return d->stopped ? kPlatformErrState : kPlatformOk;
    }
    if (!d->nullMode && d->ml) {
        pa_threaded_mainloop_lock(d->ml);
        bool ok = true;
        {
            std::lock_guard<std::mutex> lock(d->m);
            ok = !d->stopped;
            d->started = ok;
            d->lastProgress = Clock::now();
        }
        if (ok && !d->nullMode) {
            {
                std::lock_guard<std::mutex> lock(d->m);
                d->releaseLeadLocked();
            }
            d->armPoll(kMinPollUsec);
        }
        pa_threaded_mainloop_unlock(d->ml);
        if (ok && !d->nullMode)
            return kPlatformOk;
        if (!ok)
            return kPlatformErrState;
    }
    std::lock_guard<std::mutex> lock(d->m);
    if (d->stopped)
        return kPlatformErrState;
    if (!d->started) {
        d->started = true;
        const Clock::time_point now = Clock::now();
        d->lastDeadline = now;
        for (Private::Entry& e : d->entries)
            d->scheduleLocked(e, now);
    }
    d->cv.notify_all();
    return kPlatformOk;
}

PlatformStatus OutputQueue::stop(bool immediate)
{
    Q_UNUSED(immediate) // queued buffers are always dropped
    if (d->ml) {
        pa_threaded_mainloop_lock(d->ml);
        bool wasStopped = false;
        {
            std::lock_guard<std::mutex> lock(d->m);
            wasStopped = d->stopped;
            d->stopped = true;
            d->entries.clear();
        }
        // After silence() the server holds the fade-out and silence: a flush or a cork would cut the
        // fade short (a cork takes back what the sink mixed).
        if (!d->silenced && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY) {
            pa_operation* op = pa_stream_flush(d->stream, nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
            d->cork(true);
            // A sink that cannot rewind plays what it mixed all the same.
            if (!wasStopped) {
                const double mixed = std::min(double(d->sinkLatencyUsec()) / PA_USEC_PER_SEC, kMostLingerSeconds);
                std::lock_guard<std::mutex> lock(d->m);
                d->quietAt = Clock::now() + Private::durationOfSeconds(mixed);
            }
        }
        pa_threaded_mainloop_unlock(d->ml);
    }
    std::unique_lock<std::mutex> lock(d->m);
    d->stopped = true;
    d->entries.clear();
    // A callback of the null clock in progress finishes before stop returns.
    d->cv.wait(lock, [this] { return !d->inCallback || d->worker.get_id() == std::this_thread::get_id(); });
    d->cv.notify_all();
    return kPlatformOk;
}

double OutputQueue::silence(Clock::time_point called)
{
    double unplayed = -1.0;
    if (d->nullMode || !d->ml)
        unplayed = d->nullUnplayedSeconds();
    if (d->ml) {
        // Faded out in the samples, as a mute: what the server holds from past what its sink may have
        // mixed is written again as silence (a flush drops only what the sink has not read yet, and the
        // rest plays on, a cork cuts what it mixed mid-wave). Where the sink plays comes from the last
        // poll where that still holds, else it is asked fresh; it tells when the sound stopped. A server
        // that does not answer soon is not waited for, and one that has left the play position's polls
        // unanswered not at all: then the stream is flushed and corked.
        const Clock::time_point start = std::min(called, Clock::now());
        pa_threaded_mainloop_lock(d->ml);
        const auto budget = start - d->lastAnswer < std::chrono::milliseconds(600) ? std::chrono::milliseconds(250)
                                                                                   : std::chrono::milliseconds(0);
        auto waitFor = [&](pa_operation* o) {
            while (o && pa_operation_get_state(o) == PA_OPERATION_RUNNING && Clock::now() - start < budget) {
                pa_threaded_mainloop_unlock(d->ml);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pa_threaded_mainloop_lock(d->ml);
            }
            return o && pa_operation_get_state(o) == PA_OPERATION_DONE;
        };
        d->volume.muted = true;
        if (!d->nullMode && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY) {
            // The last poll's answer where it holds, else a fresh one.
            const pa_timing_info* recent = d->recentTiming();
            pa_operation* timing = recent ? nullptr : pa_stream_update_timing_info(d->stream, nullptr, nullptr);
            const pa_timing_info* ti = recent;
            if (!ti && waitFor(timing) && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY)
                ti = pa_stream_get_timing_info(d->stream);
            if (ti && !ti->read_index_corrupt) {
                const uint64_t waited = Private::usecSince(start);
                const uint64_t from = d->regainLocked(ti, recent ? d->recentAnswerUsec() : waited, waited);
                const double ahead = d->unplayedSecondsLocked();
                std::lock_guard<std::mutex> lock(d->m);
                unplayed = double(d->enqueuedBytes - std::min(from, d->enqueuedBytes)) / d->streamBytesPerSecond;
                d->silenced = true;
                // The fade begins where what is still unplayed begins; the stream lingers past its end.
                const double fadeHeard = std::max(0.0, ahead - unplayed) + GainHistory::kRampSeconds;
                d->quietAt = Clock::now() + Private::durationOfSeconds(std::min(fadeHeard, kMostLingerSeconds));
                d->lingerUntil =
                    pa_rtclock_now()
                    + pa_usec_t(std::min(fadeHeard + kLingerSeconds, kMostLingerSeconds) * PA_USEC_PER_SEC);
            }
            if (timing)
                pa_operation_unref(timing);
        }
        pa_threaded_mainloop_unlock(d->ml);
    }
    stop(true);
    return unplayed;
}

void OutputQueue::playOut()
{
    if (!d->ml)
        return;
    pa_threaded_mainloop_lock(d->ml);
    if (!d->nullMode) {
        std::lock_guard<std::mutex> lock(d->m);
        d->ending = true;
        d->releaseLeadLocked();
        d->triggerTailLocked();
    }
    pa_threaded_mainloop_unlock(d->ml);
}

std::vector<float> OutputQueue::cutAhead(uint32_t frames, double* keptSeconds)
{
    if (keptSeconds)
        *keptSeconds = -1.0;
    if (d->nullMode || !d->ml) {
        std::lock_guard<std::mutex> lock(d->m);
        return d->lastFrame();
    }
    std::vector<float> tail;
    std::vector<OutputBuffer*> dropped;
    pa_threaded_mainloop_lock(d->ml);
    if (!d->nullMode && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY) {
        // Where the sink stands now, fresh from the server.
        auto answered = [](pa_stream*, int, void* ml) { signalMainloop(static_cast<pa_threaded_mainloop*>(ml)); };
        const Clock::time_point asked = Clock::now();
        if (pa_operation* op = pa_stream_update_timing_info(d->stream, answered, d->ml)) {
            d->waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kCutAnswerUsec);
            pa_operation_unref(op);
        }
        const auto took =
            pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count());
        std::lock_guard<std::mutex> lock(d->m);
        d->seekCut.answered(took);
        d->noteMixedAhead(d->started && !d->building);
    }
    const pa_timing_info* ti = !d->nullMode && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY
                                   ? pa_stream_get_timing_info(d->stream)
                                   : nullptr;
    if (ti && !ti->read_index_corrupt) {
        uint64_t before = 0;
        {
            std::lock_guard<std::mutex> lock(d->m);
            before = d->enqueuedBytes;
        }
        tail = d->cutAt(ti, frames, &dropped);
        std::lock_guard<std::mutex> lock(d->m);
        if (keptSeconds && d->enqueuedBytes < before)
            *keptSeconds = double(d->enqueuedBytes) / d->streamBytesPerSecond;
    } else {
        std::lock_guard<std::mutex> lock(d->m);
        tail = d->lastFrame();
    }
    for (OutputBuffer* b : dropped)
        d->callback(d->user, this, b);
    pa_threaded_mainloop_unlock(d->ml);
    return tail;
}

void OutputQueue::setVolume(const Volume& volume, Clock::time_point called)
{
    if (!d->ml) {
        d->volume = volume;
        return;
    }
    pa_threaded_mainloop_lock(d->ml);
    d->volume = volume;
    d->applyVolume(called);
    pa_threaded_mainloop_unlock(d->ml);
}

double OutputQueue::unplayedSeconds()
{
    if (d->nullMode || !d->ml)
        return d->nullUnplayedSeconds();
    pa_threaded_mainloop_lock(d->ml);
    const double left = d->nullMode ? -1.0 : d->unplayedSecondsLocked();
    pa_threaded_mainloop_unlock(d->ml);
    return left < 0.0 ? d->nullUnplayedSeconds() : left;
}

OutputQueue::Placement OutputQueue::latestPlacement()
{
    std::lock_guard<std::mutex> lock(gPlacementLock);
    return gLatestPlacement;
}

int OutputQueue::underflowsInProcess()
{
    return gUnderflows;
}

int OutputQueue::underflowCount() const
{
    return d->underflows;
}

double OutputQueue::sinkLatencySeconds() const
{
    if (d->nullMode || !d->ml)
        return 0.0;
    pa_threaded_mainloop_lock(d->ml);
    const double seconds = double(d->sinkLatencyUsec()) / PA_USEC_PER_SEC;
    pa_threaded_mainloop_unlock(d->ml);
    return seconds;
}

OutputQueue::Clock::time_point OutputQueue::quietAfter() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->quietAt;
}

bool OutputQueue::usesNullOutput() const
{
    return d->nullMode;
}

bool OutputQueue::hasFailed() const
{
    return d->failed;
}

OutputQueue::ServerBuffer OutputQueue::serverBuffer() const
{
    ServerBuffer b;
    if (!d->ml || d->nullMode)
        return b;
    pa_threaded_mainloop_lock(d->ml);
    if (!d->nullMode && d->stream && pa_stream_get_state(d->stream) == PA_STREAM_READY) {
        if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(d->stream)) {
            b.maxLength = attr->maxlength;
            b.targetLength = attr->tlength;
            b.prebuffer = attr->prebuf;
            b.minimumRequest = attr->minreq;
        }
        b.bytesPerSecond = uint32_t(d->streamBytesPerSecond);
        b.float32 = !d->toS16;
    }
    pa_threaded_mainloop_unlock(d->ml);
    return b;
}

void OutputQueue::setNullClockSpeed(double factor)
{
    gNullSpeed = factor > 0 ? factor : 1.0;
}

void OutputQueue::setJumpWriteHoldMs(int ms)
{
    gJumpWriteHoldMs = std::max(0, ms);
}

double OutputQueue::lastJumpWriteMs()
{
    return gLastJumpWriteMs.load();
}
