/*
 * Works out where a seek may cut into sound the server already holds, and blends the new sound in
 * when it arrives late. cutPoint() picks the byte, ending() builds the fade-out to write there,
 * and cutWritten() keeps a copy of it. placeStart() then checks the first write against the
 * timing, and shape() alters samples only if that check set a fade-in point. A fade-in point of 0
 * means no late start is pending.
 */
#include "platform/SeekCut.h"

#include <algorithm>

// Frame size and channel count are divisors later, so a 0 is raised to 1.
SeekCut::SeekCut(double bytesPerSecond, uint32_t frameBytes, uint32_t channels, uint32_t fadeFrames)
    : m_bytesPerSecond(bytesPerSecond)
    , m_frameBytes(std::max(1u, frameBytes))
    , m_channels(std::max(1u, channels))
    , m_fade(std::max(1u, fadeFrames))
{ }

uint64_t SeekCut::heardAt(const Timing& t) const
{
    double heard = double(std::max<int64_t>(t.readIndex, 0)) / m_bytesPerSecond - double(t.sinkUsec) / 1e6;
    if (t.playing)
        heard += double(t.ageUsec) / 1e6;
    // Rounds down to a whole frame: with 8-byte frames, byte 1003 becomes 1000.
    return heard > 0.0 ? uint64_t(heard * m_bytesPerSecond) / m_frameBytes * m_frameBytes : 0;
}

uint64_t SeekCut::safeFrom(const Timing& t, const Stream& s, uint64_t marginUsec) const
{
    // Both figures count bytes taken, so the larger one bounds the result from below.
    const uint64_t read = std::max<uint64_t>(uint64_t(std::max<int64_t>(t.readIndex, 0)), s.readIndex);
    if (!s.plays)
        return read;
    // A sink mixes ahead of what is heard by up to its latency, in blocks (a null sink its whole latency at
    // once), so the safe point lies that far past what is heard now.
    double heard = double(std::max<int64_t>(t.readIndex, 0)) / m_bytesPerSecond - double(t.sinkUsec) / 1e6;
    if (t.playing)
        heard += double(t.ageUsec) / 1e6;
    const double safe = heard + double(s.mixedAheadUsec + marginUsec) / 1e6;
    uint64_t at = safe > 0.0 ? uint64_t(safe * m_bytesPerSecond) : 0;
    // Rounds up, since rounding down could land in mixed sound: byte 1001 becomes 1008.
    at = (at + m_frameBytes - 1) / m_frameBytes * m_frameBytes;
    return std::max(at, read);
}

void SeekCut::answered(uint64_t tookUsec)
{
    // An answer after 30000 us gives margins of 60000 and 35000; one after 100000 us gives 150000
    // (capped) and 100000.
    m_cutMargin = std::min(kMostMarginUsec, std::max(kCutMarginUsec, 2 * tookUsec));
    m_lateMargin = std::min(kMostMarginUsec, std::max(kLateMarginUsec, tookUsec));
}

std::vector<float> SeekCut::ending(const std::vector<float>& tail, size_t frames, uint32_t fadeFrames) const
{
    std::vector<float> out(frames * m_channels, 0.0f);
    const size_t fade = std::min({frames, tail.size() / m_channels, size_t(fadeFrames)});
    for (size_t f = 0; f < fade; ++f)
        for (uint32_t c = 0; c < m_channels; ++c)
            out[f * m_channels + c] = tail[f * m_channels + c] * fadeOutWeight(uint32_t(f), fadeFrames);
    return out;
}

void SeekCut::cutWritten(uint64_t at, const std::vector<float>& ending, uint32_t fadeFrames)
{
    m_awaiting = true;
    m_cutAt = at;
    m_fadeInAt = 0;
    // Past the fade the ending is silence.
    const size_t held = std::min(ending.size(), size_t(fadeFrames) * m_channels);
    m_held.assign(ending.begin(), ending.begin() + std::ptrdiff_t(held));
}

void SeekCut::clear()
{
    m_awaiting = false;
    m_fadeInAt = 0;
    m_held.clear();
}

uint64_t SeekCut::placeStart(const Timing* t, const Stream& s, uint64_t at)
{
    m_awaiting = false;
    m_fadeInAt = 0;
    if (t) {
        const uint64_t next = safeFrom(*t, s, m_lateMargin);
        if (next > at)
            m_fadeInAt = next;
    }
    if (m_fadeInAt == 0)
        m_held.clear();
    return m_fadeInAt;
}

void SeekCut::shape(float* frames, size_t count, uint64_t at)
{
    if (m_fadeInAt == 0)
        return;
    const uint64_t first = at / m_frameBytes;
    const uint64_t cut = m_cutAt / m_frameBytes;
    const uint64_t rise = m_fadeInAt / m_frameBytes;
    const size_t heldFrames = m_held.size() / m_channels;
    for (size_t f = 0; f < count; ++f) {
        const uint64_t pos = first + f;
        // The fade is complete, so the state is dropped and the remaining frames stay as they
        // came.
        if (pos >= rise + m_fade) {
            clear();
            return;
        }
        // A position before the cut gets an index past the held frames, which reads as silence.
        const uint64_t k = pos >= cut ? pos - cut : heldFrames;
        // The test before the subtraction keeps the unsigned difference from wrapping.
        const float w = pos < rise ? 0.0f : 1.0f - fadeOutWeight(uint32_t(pos - rise), m_fade);
        for (uint32_t c = 0; c < m_channels; ++c) {
            const float held = k < heldFrames ? m_held[size_t(k) * m_channels + c] : 0.0f;
            float& v = frames[f * m_channels + c];
            // The new sound (what came less the fade-out mixed into it) rises above what is held.
            v = held + w * (v - held);
        }
    }
}
