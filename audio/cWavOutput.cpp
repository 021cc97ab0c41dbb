#include "audio/cWavOutput.h"
#include "audio/CAudioPlay.h"
#include "audio/EqPresetSource.h"
#include "audio/MAC_Streamer.h"
#include "audio/SpectrumChangedEvent.h"
#include "base/PlayerDaemonBase.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <thread>

namespace {
typedef float f4 __attribute__((vector_size(16)));
typedef int i4 __attribute__((vector_size(16)));

void splitStereo(const float* in, float* left, float* right, long frames)
{
    long i = 0;
    for (; i + 4 <= frames; i += 4) {
        f4 a, b;
        std::memcpy(&a, in + 2 * i, sizeof a);
        std::memcpy(&b, in + 2 * i + 4, sizeof b);
        const f4 l = __builtin_shuffle(a, b, i4{0, 2, 4, 6});
        const f4 r = __builtin_shuffle(a, b, i4{1, 3, 5, 7});
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(right + i, &r, sizeof r);
    }
    for (; i < frames; ++i) {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
    }
}

// The output gain and the clipping at full scale, where no queue applies them (the null output).
void scaleAndClip(float* samples, long count, float gain)
{
    for (long i = 0; i < count; ++i) {
        const float v = samples[i] * gain;
        samples[i] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    }
}

void joinStereo(const float* left, const float* right, float* out, long frames)
{
    long i = 0;
    for (; i + 4 <= frames; i += 4) {
        f4 l, r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        const f4 a = __builtin_shuffle(l, r, i4{0, 4, 1, 5});
        const f4 b = __builtin_shuffle(l, r, i4{2, 6, 3, 7});
        std::memcpy(out + 2 * i, &a, sizeof a);
        std::memcpy(out + 2 * i + 4, &b, sizeof b);
    }
    for (; i < frames; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
}
} // namespace

cWavOutput::cWavOutput()
    : cOutputDevice(nullptr)
{
    pthread_mutex_init(&bufferMutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&bufferFreed, &attr);
    pthread_condattr_destroy(&attr);
    Init();
    EqPresetSource::instance()->watch(this, [this] { onEQ_SettingsChanged(); });
}

cWavOutput::~cWavOutput()
{
    DeInit();
    // The last playback's fade is heard before the process may end, which drops what lingers.
    std::unique_lock<std::mutex> guard(queueMutex);
    const OutputQueue::Clock::time_point quiet = quietAfter;
    guard.unlock();
    std::this_thread::sleep_until(quiet);
    pthread_cond_destroy(&bufferFreed);
    pthread_mutex_destroy(&bufferMutex);
}

void cWavOutput::setPlayer(CAudioPlay* p)
{
    player = p;
}

void cWavOutput::lock()
{
    deviceMutex.lock();
}

void cWavOutput::unlock()
{
    deviceMutex.unlock();
}

void cWavOutput::Init()
{
    lock();
    initLocked();
    unlock();
}

void cWavOutput::initLocked()
{
    std::unique_ptr<OutputQueue> left;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        left = std::move(queue);
        queuedEnds.clear();
        enqueuedSeconds = 0.0;
        keptPosition = -1.0;
    }
    if (left) {
        // A queue left from a source that was never closed: stop it before it goes.
        left->stop(true);
        closeQueue(std::move(left));
    }
    currentState = State::Fresh;
    lastTry = {};
    jumpPending = false;
    ending.clear();
    endingDone = endingFrames = 0;
    for (OutputBuffer*& b : queueBuffers)
        b = nullptr;
    currentBuffer = 0;
    fillBytes = 0;
    format = nullptr;
    pthread_mutex_lock(&bufferMutex);
    for (bool& b : bufferInUse)
        b = false;
    pthread_cond_broadcast(&bufferFreed);
    pthread_mutex_unlock(&bufferMutex);
    streamIndex = 1;
}

void cWavOutput::Reset()
{
    DeInit();
}

void cWavOutput::DeInit()
{
    lock();
    deinterleaveBuffer.clear();
    deinterleaveBuffer.shrink_to_fit();
    deinterleaveFrames = 0;
    currentState = State::Stopped;
    stopQueueNow();
    std::unique_ptr<OutputQueue> stopped;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        stopped = std::move(queue);
    }
    closeQueue(std::move(stopped));
    initLocked();
    unlock();
}

void cWavOutput::closeQueue(std::unique_ptr<OutputQueue> stopped)
{
    if (!stopped)
        return;
    const OutputQueue::Clock::time_point quiet = stopped->quietAfter();
    // A stop's fade-out is still on the server: the stream lingers there until it has been heard.
    stopped.reset();
    std::lock_guard<std::mutex> guard(queueMutex);
    quietAfter = std::max(quietAfter, quiet);
}

void cWavOutput::stopQueueNow()
{
    if (queue)
        queue->stop(true);
    pthread_mutex_lock(&bufferMutex);
    for (bool& b : bufferInUse)
        b = false;
    pthread_cond_broadcast(&bufferFreed);
    pthread_mutex_unlock(&bufferMutex);
}

int cWavOutput::MyFindQueueBuffer(OutputBuffer* buffer)
{
    for (int i = 0; i < 3; ++i)
        if (buffer && queueBuffers[i] == buffer)
            return i;
    return -1;
}

bool cWavOutput::isUnheard() const
{
    const State s = currentState.load();
    return s == State::WaitingForServer || s == State::Unheard;
}

bool cWavOutput::moveState(State from, State to)
{
    return currentState.compare_exchange_strong(from, to);
}

PlatformStatus cWavOutput::StartQueueIfNeeded()
{
    // The queue starts once; later calls leave it as it is.
    return queue ? queue->start() : kPlatformOk;
}

PlatformStatus cWavOutput::MyEnqueueBuffer()
{
    OutputBuffer* buf = queueBuffers[currentBuffer];
    if (!queue || !buf)
        return kPlatformErrState;
    if (currentState == State::Stopped)
        return kPlatformOk; // stopped: the piece is dropped, which is no fault of the queue
    pthread_mutex_lock(&bufferMutex);
    bufferInUse[currentBuffer] = true;
    pthread_mutex_unlock(&bufferMutex);
    buf->byteSize = fillBytes;
    PlatformStatus st;
    {
        // The queue is called without bufferMutex: its callback takes that mutex.
        std::lock_guard<std::mutex> guard(queueMutex);
        st = queue->enqueue(buf);
        const uint32_t frameBytes = format && format->bytesPerFrame ? format->bytesPerFrame : 8;
        const double bytesPerSecond = format && format->sampleRate > 0 ? format->sampleRate * frameBytes : 352800.0;
        if (st == kPlatformOk) {
            enqueuedSeconds += double(fillBytes - fillBytes % frameBytes) / bytesPerSecond;
            queuedEnds.push_back({enqueuedSeconds, pendingEnd});
            while (queuedEnds.size() > 16)
                queuedEnds.pop_front();
        }
    }
    if (st != kPlatformOk) {
        pthread_mutex_lock(&bufferMutex);
        bufferInUse[currentBuffer] = false;
        pthread_mutex_unlock(&bufferMutex);
        return st;
    }
    return StartQueueIfNeeded();
}

bool cWavOutput::waitForBufferLocked(int index)
{
    // Any free one: buffers come back in the order they went, so the first free after the current
    // one in turn is the one that went first, also after a cut handed back those behind the jump.
    auto freeOne = [this, index] {
        if (index >= 0)
            return bufferInUse[index] ? -1 : index;
        for (int k = 1; k <= 3; ++k)
            if (!bufferInUse[(currentBuffer + k) % 3])
                return (currentBuffer + k) % 3;
        return -1;
    };
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kBufferTimeoutMs / 1000;
    for (;;) {
        const int free = freeOne();
        if (free >= 0) {
            if (index < 0)
                currentBuffer = free;
            return true;
        }
        // A seek: the sound still waiting here is from before the jump.
        if (index < 0 && jumpPending)
            return true;
        if (pthread_cond_timedwait(&bufferFreed, &bufferMutex, &deadline) == ETIMEDOUT && freeOne() < 0)
            return false;
    }
}

void cWavOutput::WaitForFreeBuffer()
{
    fillBytes = 0;
    pthread_mutex_lock(&bufferMutex);
    const bool stalled = !waitForBufferLocked(-1) && currentState != State::Stopped;
    const bool again = currentState == State::Reopening;
    if (stalled) {
        currentBuffer = (currentBuffer + 1) % 3;
        bufferInUse[currentBuffer] = false; // lost: never wait on it again
    }
    pthread_mutex_unlock(&bufferMutex);
    if (stalled)
        reopenQueueAfterStall(again);
}

void cWavOutput::jumpComing()
{
    jumpPending = true;
    pthread_mutex_lock(&bufferMutex);
    pthread_cond_broadcast(&bufferFreed);
    pthread_mutex_unlock(&bufferMutex);
}

void cWavOutput::startJump()
{
    jumpPending = false;
    const long channels = long(format->channelsPerFrame);
    const uint32_t fade = uint32_t(std::max(1L, long(format->sampleRate) / 200));
    double kept = -1.0;
    std::vector<float> tail = queue ? queue->cutAhead(fade, &kept) : std::vector<float>();
    // The partly filled buffer holds sound from before the jump: it goes too.
    fillBytes = 0;
    if (kept >= 0.0) {
        std::lock_guard<std::mutex> guard(queueMutex);
        const double at = positionAt(kept);
        while (!queuedEnds.empty() && queuedEnds.back().queueSeconds > kept)
            queuedEnds.pop_back();
        if (at >= 0.0 && (queuedEnds.empty() || queuedEnds.back().queueSeconds < kept))
            queuedEnds.push_back({kept, at});
        enqueuedSeconds = kept;
    }
    ending = std::move(tail);
    endingChannels = channels;
    endingDone = 0;
    endingFrames = long(fade);
    // The buffers behind the cut came back: the new sound takes the first free one.
    pthread_mutex_lock(&bufferMutex);
    const bool stalled = !waitForBufferLocked(-1) && currentState != State::Stopped;
    pthread_mutex_unlock(&bufferMutex);
    if (stalled)
        reopenQueueAfterStall(currentState == State::Reopening);
}

void cWavOutput::reopenQueueAfterStall(bool again)
{
    if (again) {
        // A new queue took nothing either: nobody hears this playback now.
        loseServer(QStringLiteral("nimmt seit %1 s nichts an, auch neu geoeffnet nicht").arg(kBufferTimeoutMs / 1000));
        return;
    }
    if (!moveState(State::Playing, State::Reopening))
        return; // stopped meanwhile
    PlayerDaemonBase::AddToLog(
        QStringLiteral("Tonausgabe: nimmt seit %1 s nichts an, wird neu geoeffnet").arg(kBufferTimeoutMs / 1000));
    dropQueue();
}

void cWavOutput::dropQueue()
{
    const double heard = heardPosition();
    stopQueueNow();
    {
        // What the old queue held is lost: positions count from the new one.
        std::lock_guard<std::mutex> guard(queueMutex);
        if (heard >= 0.0)
            keptPosition = heard;
        queue.reset();
        queuedEnds.clear();
        enqueuedSeconds = 0.0;
    }
    for (OutputBuffer*& b : queueBuffers)
        b = nullptr;
    currentBuffer = 0;
    fillBytes = 0;
}

void cWavOutput::loseServer(const QString& why)
{
    State from = currentState.load();
    if (from == State::Stopped || from == State::WaitingForServer || from == State::Unheard)
        return; // said already, or nobody waits for it
    dropQueue();
    // A file would read on to a false end: it stays where it was heard. A stream goes on.
    const State to = player && player->IsSeekable() ? State::Unheard : State::WaitingForServer;
    if (!moveState(from, to))
        return;
    lastTry = std::chrono::steady_clock::now();
    PlayerDaemonBase::AddToLog(QStringLiteral("Tonausgabe: %1; die Wiedergabe bleibt stumm").arg(why));
    emit Error(kOutputStalled);
}

bool cWavOutput::stopping() const
{
    return currentState == State::Stopped || (source && source->stopRequested);
}

bool cWavOutput::regainServer()
{
    if (currentState == State::Unheard) {
        // Read on, it would end unheard: it stays where it was heard until it is stopped.
        pthread_mutex_lock(&bufferMutex);
        while (!stopping()) {
            timespec deadline;
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_nsec += 100 * 1000 * 1000;
            if (deadline.tv_nsec >= 1000 * 1000 * 1000) {
                deadline.tv_nsec -= 1000 * 1000 * 1000;
                ++deadline.tv_sec;
            }
            pthread_cond_timedwait(&bufferFreed, &bufferMutex, &deadline);
        }
        pthread_mutex_unlock(&bufferMutex);
        return false;
    }
    // A stream goes on meanwhile, its sound dropped, and tries a server now and then.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTry < std::chrono::milliseconds(kRetryMs))
        return false;
    lastTry = now;
    if (!prepareQueue() || !moveState(State::WaitingForServer, State::Playing))
        return false;
    PlayerDaemonBase::AddToLog(QStringLiteral("Tonausgabe: ein Tonserver nimmt die Wiedergabe wieder an"));
    emit OutputRestored();
    return true;
}

struct cWavOutput::Opening
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool abandoned = false;
    std::unique_ptr<OutputQueue> queue;
};

std::unique_ptr<OutputQueue> cWavOutput::openQueue(const OutputQueue::Volume& volume)
{
    auto made = std::make_shared<Opening>();
    {
        std::lock_guard<std::mutex> guard(openingMutex);
        opening = made;
    }
    std::unique_ptr<OutputQueue> result = waitForQueue(made, volume);
    std::lock_guard<std::mutex> guard(openingMutex);
    opening.reset();
    return result;
}

std::unique_ptr<OutputQueue> cWavOutput::waitForQueue(const std::shared_ptr<Opening>& pending,
                                                      const OutputQueue::Volume& volume)
{
    const StreamFormat f = *format;
    // The thread knows this output only as the queue's callback user, for a queue that is handed
    // over or dropped unused.
    std::thread([pending, f, volume, this] {
        std::unique_ptr<OutputQueue> made = OutputQueue::create(f, AudioDevice_BufferCallback, this, volume);
        std::unique_lock<std::mutex> guard(pending->m);
        if (pending->abandoned) {
            guard.unlock();
            made.reset(); // nothing was enqueued: it calls nobody back
            return;
        }
        pending->queue = std::move(made);
        pending->done = true;
        pending->cv.notify_all();
    }).detach();
    std::unique_lock<std::mutex> guard(pending->m);
    while (!pending->done) {
        if (stopping()) {
            pending->abandoned = true;
            return nullptr;
        }
        pending->cv.wait_for(guard, std::chrono::milliseconds(20));
    }
    return std::move(pending->queue);
}

bool cWavOutput::prepareQueue()
{
    format = &source->streamFormat[streamIndex];
    // Every queue starts from silence, also one made anew for the same source: the filters start
    // at rest, for this rate, and the sound fades in.
    equalizer.Init(long(format->sampleRate));
    // Made without a lock that the other threads take: the server may take seconds to answer.
    const OutputQueue::Volume volume = currentVolume();
    std::unique_ptr<OutputQueue> made = openQueue(volume);
    if (!made || made->hasFailed()) {
        // No server plays it (the null clock it fell back to is heard by nobody).
        const bool none = !made;
        made.reset();
        if (!stopping())
            loseServer(none ? QStringLiteral("keine Ausgabe moeglich") : QStringLiteral("kein Tonserver antwortet"));
        return false;
    }
    // The sound of a playback this one replaced fades out first: heard together, the two would be
    // louder than either.
    for (;;) {
        std::unique_lock<std::mutex> guard(queueMutex);
        const bool quiet = std::chrono::steady_clock::now() >= quietAfter;
        guard.unlock();
        if (quiet || stopping())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The sound starts again from silence here.
    ending.clear();
    endingDone = endingFrames = 0;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        queue = std::move(made);
        sentVolume = volume;
        syncVolumeLocked(); // a change while it was being made
    }
    const uint32_t size = source->bufferBytes[streamIndex] ? source->bufferBytes[streamIndex] : 65536;
    for (OutputBuffer*& b : queueBuffers)
        if (queue->allocateBuffer(size, &b) != kPlatformOk)
            b = nullptr;
    if (moveState(State::Fresh, State::Playing))
        emit OutputStarted();
    return true;
}

void cWavOutput::AddData()
{
    lock();
    if (!source || currentState == State::Stopped) {
        unlock();
        return;
    }
    if (queue && queue->hasFailed())
        loseServer(QStringLiteral("der Tonserver ist weg"));
    // Nobody hears it: not a piece is taken as heard (a file would read on to a false end).
    if (isUnheard() && !regainServer()) {
        unlock();
        return;
    }
    if (!queue && !prepareQueue()) {
        unlock();
        return;
    }
    if (!format) {
        unlock();
        return;
    }
    // Sound still decoded from before an accepted seek is not heard.
    if (jumpPending && !startsAnew) {
        unlock();
        return;
    }
    const double bytesPerSecond =
        format->sampleRate > 0 && format->bytesPerFrame ? format->sampleRate * format->bytesPerFrame : 352800.0;
    bool jumped = false;
    chunkStart = source->position.load();
    pendingEnd = chunkStart;
    if (streamIndex == 1) {
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            syncVolumeLocked(); // a gain written without applyVolume() arrives here
        }
        const long channels = long(format->channelsPerFrame);
        const long frames = channels > 0 ? long(dataBytes / 4) / channels : 0;
        if (frames > 0) {
            // The sound jumps: the filters start again from rest.
            if (startsAnew)
                equalizer.EQ_Reset();
            if (deinterleaveBuffer.empty() || deinterleaveFrames < frames) {
                deinterleaveFrames = frames;
                deinterleaveBuffer.assign(size_t(2 * frames * channels), 0.0f);
            }
            const float* in = reinterpret_cast<const float*>(data);
            float* split = deinterleaveBuffer.data();
            float* joined = split + frames * channels;
            if (channels == 2) {
                // The decoder's layout, four frames at a time.
                splitStereo(in, split, split + frames, frames);
            } else {
                for (long i = 0; i < frames; ++i)
                    for (long c = 0; c < channels; ++c)
                        split[c * frames + i] = in[i * channels + c];
            }
            equalizer.Filter(split, frames, channels);
            if (appliesVolume())
                scaleAndClip(split, frames * channels, outputGain());
            // Cut as late as can be, the new sound ready: it must reach the server before the sink
            // mixes where the cut lies.
            if (startsAnew) {
                startJump();
                jumped = true;
            }
            fadeOutEnding(split, frames, channels);
            if (channels == 2) {
                joinStereo(split, split + frames, joined, frames);
            } else {
                for (long i = 0; i < frames; ++i)
                    for (long c = 0; c < channels; ++c)
                        joined[i * channels + c] = split[c * frames + i];
            }
            data = reinterpret_cast<char*>(joined);
        }
        if (player) {
            // The position heard, not the one decoded: a pause resumes from what was heard.
            double heard = heardPosition();
            if (heard < 0.0)
                heard = chunkStart;
            player->OnTimeChange(int(std::lround(heard)), source->durationSeconds());
        }
        if (spectrumReceiver.load()) {
            QList<int> levels;
            levels.reserve(10);
            for (float p : equalizer.peak)
                levels << get_pegel_prozent(p);
            postSpectrum(levels);
        }
    }
    // Buffers go out full: a paced stream's small pieces, enqueued one by one, would leave the
    // server with less sound ahead than its sink reads. A piece may end in the next buffer; the
    // last, partly filled buffer goes out at the end of the data (WaitForDeviceFinished).
    const char* from = static_cast<const char*>(data);
    uint32_t left = dataBytes > 0 ? uint32_t(dataBytes) : 0;
    for (State st = currentState; left > 0 && (st == State::Playing || st == State::Reopening); st = currentState) {
        if (queue && queue->hasFailed()) {
            loseServer(QStringLiteral("der Tonserver ist weg"));
            break;
        }
        if (!queue && !prepareQueue())
            break; // reopened after a stall, and no queue could be made
        OutputBuffer* buf = queueBuffers[currentBuffer];
        const uint32_t frameBytes = format->bytesPerFrame ? format->bytesPerFrame : 1;
        const uint32_t room = buf && buf->data ? buf->capacity - buf->capacity % frameBytes : 0;
        if (room <= fillBytes)
            break; // no buffer memory: the piece is dropped
        const uint32_t n = std::min(left, room - fillBytes);
        memcpy(static_cast<char*>(buf->data) + fillBytes, from, n);
        fillBytes += n;
        from += n;
        left -= n;
        pendingEnd = chunkStart + double(uint32_t(dataBytes) - left) / bytesPerSecond;
        if (fillBytes < room)
            break;
        if (MyEnqueueBuffer() != kPlatformOk) {
            if (!stopping())
                loseServer(QStringLiteral("sie nimmt nichts an"));
            break;
        }
        WaitForFreeBuffer();
        if (jumpPending)
            break; // a seek: the rest of this piece is from before the jump
    }
    // A jump's first sound goes out at once, however little: the queue was cut just ahead of the
    // sink, which plays silence after the old sound's fade-out until the new sound is there.
    const State now = currentState;
    if (jumped && fillBytes > 0 && !jumpPending && (now == State::Playing || now == State::Reopening)) {
        if (MyEnqueueBuffer() != kPlatformOk) {
            if (!stopping())
                loseServer(QStringLiteral("sie nimmt nichts an"));
        } else {
            WaitForFreeBuffer();
        }
    }
    unlock();
}

void cWavOutput::fadeOutEnding(float* split, long frames, long channels)
{
    // The sound before the jump, faded out (a raised cosine) beneath the new sound's own fade-in, as
    // the queue plays it where the new sound comes late: no step, and nothing louder than the sound on
    // either side. Past its end its last frame is held.
    const long have = endingChannels > 0 ? long(ending.size()) / endingChannels : 0;
    const long n = have > 0 ? std::min(frames, endingFrames - endingDone) : 0;
    for (long i = 0; i < n; ++i) {
        const float w = OutputQueue::fadeOutWeight(uint32_t(endingDone + i), uint32_t(endingFrames));
        const long f = std::min(endingDone + i, have - 1);
        for (long c = 0; c < std::min(channels, endingChannels); ++c) {
            const float v = split[c * frames + i] + ending[size_t(f * endingChannels + c)] * w;
            // Clipped where the volume is applied: the queue clips after its gain.
            split[c * frames + i] = !appliesVolume() ? v : v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
        }
    }
    endingDone += std::max(0L, n);
}

void cWavOutput::WaitForDeviceFinished()
{
    lock();
    if (queue && queue->hasFailed())
        loseServer(QStringLiteral("der Tonserver ist weg"));
    const State st = currentState;
    if (queue && (st == State::Playing || st == State::Reopening) && !(source && source->stopRequested)) {
        if (fillBytes > 0) {
            MyEnqueueBuffer(); // the last piece, however short
            currentBuffer = (currentBuffer + 1) % 3;
            fillBytes = 0;
        }
        queue->playOut();
    }
    pthread_mutex_lock(&bufferMutex);
    bool timedOut = false; // once one buffer is not handed back in time, none is waited for
    for (int i = 0; i < 3; ++i) {
        if (source && source->stopRequested) {
            // Stop without bufferMutex: stopping may wait for a callback that takes it.
            pthread_mutex_unlock(&bufferMutex);
            stopQueueNow();
            unlock();
            return;
        }
        if (timedOut || !waitForBufferLocked(i)) {
            timedOut = true;
            bufferInUse[i] = false;
        }
    }
    pthread_mutex_unlock(&bufferMutex);
    // The server went away before the end was heard: no end of the data is reported for it.
    if (queue && queue->hasFailed() && !stopping())
        loseServer(QStringLiteral("der Tonserver ist weg"));
    if (currentState == State::Unheard)
        regainServer(); // waits to be stopped
    unlock();
}

OutputQueue::Volume cWavOutput::currentVolume() const
{
    OutputQueue::Volume v;
    v.gain = std::max(0.0f, equalizer.masterGain.load());
    v.muted = equalizer.mute.load();
    return v;
}

void cWavOutput::syncVolumeLocked(OutputQueue::Clock::time_point called)
{
    const OutputQueue::Volume v = currentVolume();
    if (!queue || (v.gain == sentVolume.gain && v.muted == sentVolume.muted))
        return;
    sentVolume = v;
    queue->setVolume(v, called);
}

void cWavOutput::setVolume(float gain, bool muted)
{
    // The wait for the lock below counts against the time the change may take to be heard.
    const OutputQueue::Clock::time_point called = OutputQueue::Clock::now();
    std::lock_guard<std::mutex> guard(queueMutex);
    equalizer.masterGain = gain;
    equalizer.mute = muted;
    syncVolumeLocked(called);
}

void cWavOutput::applyVolume()
{
    std::lock_guard<std::mutex> guard(queueMutex);
    syncVolumeLocked();
}

bool cWavOutput::appliesVolume() const
{
    return !queue || queue->usesNullOutput();
}

float cWavOutput::outputGain() const
{
    return equalizer.mute ? 0.0f : equalizer.masterGain.load(std::memory_order_relaxed);
}

double cWavOutput::Silence()
{
    // What this waits for before the queue fades out counts against the time the fade may take.
    const OutputQueue::Clock::time_point called = OutputQueue::Clock::now();
    currentState = State::Stopped;
    double heard = -1.0;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        if (queue) {
            const double before = heardPositionLocked();
            // What the sink mixed ahead goes too.
            const double unplayed = queue->silence(called);
            heard = unplayed >= 0.0 ? positionAt(enqueuedSeconds - unplayed) : before;
        } else {
            heard = keptPosition; // between queues, or no server hears it
        }
    }
    {
        // A queue being made is waited for no longer.
        std::lock_guard<std::mutex> guard(openingMutex);
        if (opening) {
            std::lock_guard<std::mutex> wake(opening->m);
            opening->cv.notify_all();
        }
    }
    // A delivery waiting for a buffer returns now.
    pthread_mutex_lock(&bufferMutex);
    for (bool& b : bufferInUse)
        b = false;
    pthread_cond_broadcast(&bufferFreed);
    pthread_mutex_unlock(&bufferMutex);
    return heard;
}

double cWavOutput::heardPosition()
{
    std::lock_guard<std::mutex> guard(queueMutex);
    return heardPositionLocked();
}

double cWavOutput::heardPositionLocked()
{
    if (!queue || queuedEnds.empty())
        return -1.0;
    return positionAt(enqueuedSeconds - queue->unplayedSeconds());
}

double cWavOutput::positionAt(double heard) const
{
    if (queuedEnds.empty())
        return -1.0;
    for (const QueuedEnd& e : queuedEnds)
        if (e.queueSeconds >= heard)
            return std::max(0.0, e.position - (e.queueSeconds - heard));
    return queuedEnds.back().position;
}

void cWavOutput::AudioDevice_BufferCallback(void* device, OutputQueue* queue, OutputBuffer* buffer)
{
    Q_UNUSED(queue)
    auto* self = static_cast<cWavOutput*>(device);
    const int index = self->MyFindQueueBuffer(buffer);
    pthread_mutex_lock(&self->bufferMutex);
    if (index >= 0) {
        self->bufferInUse[index] = false;
        self->moveState(State::Reopening, State::Playing); // the queue plays again
    }
    pthread_cond_broadcast(&self->bufferFreed);
    pthread_mutex_unlock(&self->bufferMutex);
}

int cWavOutput::myFloat32ToSInt(float value)
{
    const float scaled = value * 32768.0f;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return int(scaled); // toward zero
}

int cWavOutput::get_pegel_prozent(float peak)
{
    const int level = (myFloat32ToSInt(peak) * 120) >> 15;
    return level > 100 ? 100 : level;
}

void cWavOutput::onEQ_SettingsChanged()
{
    equalizer.getSettings();
}
