#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Where a seek cuts what the sound server holds, and how the new sound begins there: arithmetic on
// stream positions (bytes of the stream's own format) and the server's timing figures, no server.
//
// The cut lies past what the sink may have mixed by the time the new sound reaches the server: what is
// heard now, plus what the sink mixes ahead, plus a margin. The server then holds the old sound fading
// out from the cut, then silence, and the new sound is written from the cut on. Should its first write
// come after the sink may have mixed past the cut (a busy machine), the new sound fades in where the sink
// plays next instead, over what the server holds up to there: the old sound's fade-out and the silence
// stay as they were (zeroed, the fade-out would end in a step wherever the sink had got to).
class SeekCut
{
public:
    // A cut leaves this much beyond what the sink may have mixed: the new sound's first write must reach
    // the server before the sink mixes there, or the sink plays silence (one that cannot rewind).
    static constexpr uint64_t kCutMarginUsec = 40000;
    // The first write is late when the sink may have mixed past the cut by the time it arrives, this long
    // after it is sent (a late write comes on a busy machine, where the next is as slow).
    static constexpr uint64_t kLateMarginUsec = 35000;
    // A process or server that is slow to answer is slow to deliver the cut's writes too: the margins grow
    // with the time the cut's question took (twice that for the cut, once for a late start), up to this.
    static constexpr uint64_t kMostMarginUsec = 150000;

    // The fade-out of the sound before a cut: the weight of its frame i of n (a raised cosine).
    static float fadeOutWeight(uint32_t i, uint32_t n)
    {
        return n == 0 || i >= n ? 0.0f : 0.5f + 0.5f * std::cos(float(M_PI) * float(i + 1) / float(n));
    }

    SeekCut() = default;
    // The stream: its bytes a second and a frame, the channels of the float frames it is given, and the
    // fade's length (frames).
    SeekCut(double bytesPerSecond, uint32_t frameBytes, uint32_t channels, uint32_t fadeFrames);

    // A timing answer of the server.
    struct Timing
    {
        int64_t readIndex = 0; // stream bytes the sink has taken
        uint64_t sinkUsec = 0; // of them mixed and not yet heard
        bool playing = false;
        uint64_t ageUsec = 0; // since the server took the figures
    };
    // The stream beside the answer.
    struct Stream
    {
        uint64_t readIndex = 0;      // stream bytes the server took, as last known
        bool plays = false;          // started and not corked: otherwise the sink has mixed none of it
        uint64_t mixedAheadUsec = 0; // how far ahead of what is heard the sink mixes
    };

    // Where the sink plays now (stream bytes, whole frames).
    uint64_t heardAt(const Timing& t) const;
    // The first stream byte (whole frames) the sink cannot have mixed by marginUsec from now: what is heard
    // plus what the sink mixes ahead plus the margin, never before what it has read. A stream that plays
    // nothing yet: what it has read.
    uint64_t safeFrom(const Timing& t, const Stream& s, uint64_t marginUsec) const;

    // The cut's question took tookUsec to answer: the margins follow.
    void answered(uint64_t tookUsec);
    uint64_t cutMarginUsec() const { return m_cutMargin; }
    uint64_t lateMarginUsec() const { return m_lateMargin; }
    uint64_t cutPoint(const Timing& t, const Stream& s) const { return safeFrom(t, s, m_cutMargin); }

    // What goes over the server's `frames` frames from the cut on: `tail` (the old sound from the cut,
    // interleaved float frames) fading out over fadeFrames, then silence.
    std::vector<float> ending(const std::vector<float>& tail, size_t frames, uint32_t fadeFrames) const;
    // That ending was written at stream byte `at`: the new sound's first write is awaited.
    void cutWritten(uint64_t at, const std::vector<float>& ending, uint32_t fadeFrames);
    // No cut awaits its new sound (nothing was written over the server's sound).
    void clear();

    bool awaitsFirstWrite() const { return m_awaiting; }
    // The new sound's first write goes out at stream byte `at` (the cut), with the timing last known (null:
    // none): where the sink may have mixed past it by the time it arrives, the sound fades in where the sink
    // plays next. Returns that point, 0 when the write is in time.
    uint64_t placeStart(const Timing* t, const Stream& s, uint64_t at);
    uint64_t fadeInAt() const { return m_fadeInAt; }
    // Float frames about to be written from stream byte `at` on, in place: before the fade-in, what the
    // server holds there (the old sound's fade-out, then silence); from it the new sound rises over the
    // fade, above that. Unchanged where no late start is pending.
    void shape(float* frames, size_t count, uint64_t at);

private:
    double m_bytesPerSecond = 352800.0;
    uint32_t m_frameBytes = 8;
    uint32_t m_channels = 2;
    uint32_t m_fade = 220;
    uint64_t m_cutMargin = kCutMarginUsec;
    uint64_t m_lateMargin = kLateMarginUsec;
    bool m_awaiting = false;
    uint64_t m_cutAt = 0;
    std::vector<float> m_held; // the ending's fade-out as written (interleaved), from m_cutAt; silence after
    uint64_t m_fadeInAt = 0;
};
