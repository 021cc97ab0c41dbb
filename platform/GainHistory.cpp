/*
 * Multiplies sound by a gain that ramps towards its target, and keeps the ungained samples and
 * each frame's gain in a ring so that a stretch can be produced again. write() and rewrite() share
 * gainInto(), which picks up from the gain kept for the frame before; forgetBefore() moves the
 * start of what is kept.
 */
#include "platform/GainHistory.h"

#include <algorithm>
#include <cmath>

void GainHistory::setFormat(uint32_t channels, double sampleRate)
{
    m_channels = std::max(1u, channels);
    // 44100 Hz gives 220.5, rounded up to 221 frames; at least 1, as gainInto() divides by it.
    m_rampFrames = uint32_t(std::max(1.0, std::ceil(sampleRate * kRampSeconds)));
    m_capacity = 0;
    m_samples.clear();
    m_gains.clear();
    clear();
}

float GainHistory::gainBefore(uint64_t at, float otherwise) const
{
    // `at` == m_end passes: the last kept frame lies just before it.
    if (at <= m_begin || at > m_end)
        return otherwise;
    return gainAt(at - 1);
}

void GainHistory::reserve(uint64_t frames)
{
    if (frames <= m_capacity)
        return;
    // Doubling from 4096 keeps the power of two slot() masks with: 5000 frames take 8192.
    uint64_t capacity = std::max<uint64_t>(m_capacity, 4096);
    while (capacity < frames)
        capacity *= 2;
    std::vector<float> samples(size_t(capacity) * m_channels);
    std::vector<float> gains(static_cast<size_t>(capacity));
    // slot() and gainAt() still use the old capacity here, so m_capacity changes last.
    for (uint64_t f = m_begin; f < m_end; ++f) {
        const size_t to = size_t(f & (capacity - 1));
        std::copy_n(&m_samples[slot(f) * m_channels], m_channels, &samples[to * m_channels]);
        gains[to] = gainAt(f);
    }
    m_samples.swap(samples);
    m_gains.swap(gains);
    m_capacity = capacity;
}

void GainHistory::gainInto(const float* pre, size_t frames, uint64_t at, float target, float* out)
{
    float g = gainBefore(at, target);
    // The rest of the way in a ramp's frames, however far that is.
    const float step = std::fabs(target - g) / float(m_rampFrames);
    for (size_t f = 0; f < frames; ++f) {
        // The last step lands on the target, whatever rounding the steps before left.
        const float next = g < target ? g + step : g - step;
        g = (g < target) != (next < target) || std::fabs(target - next) < 0.5f * step ? target : next;
        const size_t s = slot(at + f);
        m_gains[s] = g;
        float* kept = &m_samples[s * m_channels];
        // The kept sample stays unclipped, so a later, lower gain brings back peaks that were cut
        // in `out`.
        const float* from = pre ? pre + f * m_channels : kept;
        for (uint32_t c = 0; c < m_channels; ++c) {
            const float v = from[c];
            kept[c] = v;
            const float gained = v * g;
            out[f * m_channels + c] = gained > 1.0f ? 1.0f : (gained < -1.0f ? -1.0f : gained);
        }
    }
}

void GainHistory::write(const float* pre, size_t frames, uint64_t at, float target, float* out)
{
    if (frames == 0)
        return;
    if (at < m_begin || at > m_end || empty())
        m_begin = m_end = at;
    // Room comes first: gainInto() finds its slots by the capacity.
    reserve(std::max(m_end, at + frames) - m_begin);
    gainInto(pre, frames, at, target, out);
    m_end = std::max(m_end, at + frames);
}

size_t GainHistory::rewrite(uint64_t from, float target, std::vector<float>* out)
{
    from = std::max(from, m_begin);
    if (from >= m_end) {
        out->clear();
        return 0;
    }
    const size_t frames = size_t(m_end - from);
    out->resize(frames * m_channels);
    gainInto(nullptr, frames, from, target, out->data());
    return frames;
}

void GainHistory::forgetBefore(uint64_t at)
{
    // at = 1000 keeps frame 999; the test for 0 stops at - 1 from wrapping.
    if (at == 0 || at - 1 <= m_begin)
        return;
    m_begin = std::min(at - 1, m_end);
}

uint64_t GainHistory::rewriteStart(uint64_t heard, uint64_t read, uint64_t mixedAhead, uint64_t margin, bool playing)
{
    if (!playing)
        return read;
    return std::max(heard + mixedAhead, read) + margin;
}

uint64_t GainHistory::marginUsec(uint64_t answerUsec)
{
    // 10000 gives 25000, 60000 stays, 400000 gives 150000.
    return std::min(kMostMarginUsec, std::max(kMarginUsec, answerUsec));
}
