#include "audio/cEquilizer.h"
#include "audio/EqPresetSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const float kTwoPi = 6.283185307f;
const long kFrequencies[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
}

cEquilizer::cEquilizer()
{
    for (int k = 0; k < 10; ++k) {
        frequency[k] = kFrequencies[k];
        peak[k] = 0.0f;
        gain[k] = 1.0f;
    }
    getSettings();
    setRate(44100);
    for (float& s : state)
        s = 0.0f;
    for (int k = 0; k < 10; ++k)
        rampFrom[k] = rampTo[k] = gain[k].load();
    rampDone = rampFrames;
}

cEquilizer::~cEquilizer() = default;

void cEquilizer::getSettings()
{
    int values[10];
    if (!EqPresetSource::instance()->currentPreset(values))
        for (int& v : values)
            v = 180;
    setValues(values);
}

float cEquilizer::gainOf(int value)
{
    const float db = float(value / 10.0 - 18.0);
    return std::pow(10.0f, db / 20.0f);
}

void cEquilizer::setValues(const int values[10])
{
    for (int k = 0; k < 10; ++k) {
        const float g = gainOf(values[k]);
        gain[k] = g;
        if (g != 1.0f)
            active = true; // stays on: a flat preset later passes through the chain unchanged
    }
}

void cEquilizer::setRate(long sampleRate)
{
    for (int k = 0; k < 10; ++k)
        coefficient[k] = sampleRate > 0 ? kTwoPi * float(frequency[k]) / float(sampleRate) : 0.0f;
    // 5 ms: long enough that no stage rings, short enough to go unheard.
    rampFrames = std::max(1L, (sampleRate > 0 ? sampleRate : 44100) / 200);
    start.setRate(sampleRate);
}

void cEquilizer::Init(long sampleRate)
{
    setRate(sampleRate);
    EQ_Reset();
    // A new source starts at the settings as they are.
    for (int k = 0; k < 10; ++k)
        rampFrom[k] = rampTo[k] = gain[k].load();
    rampDone = rampFrames;
}

void cEquilizer::EQ_Reset()
{
    for (float& s : state)
        s = 0.0f;
    start.restart();
}

namespace {
typedef float v4 __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

inline v4 splat(float v)
{
    return v4{v, v, v, v};
}

inline v4 magnitude(v4 v)
{
    const v4i absMask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return (v4)((v4i)v & absMask);
}

// Keeps the old value where the new one is not greater (so also for NaN).
inline v4 larger(v4 v, v4 old)
{
    return v > old ? v : old;
}

inline v4 clip(v4 v, v4 limit)
{
    const v4 minusLimit = -limit;
    v = v > limit ? limit : v;
    return v < minusLimit ? minusLimit : v;
}

// In both forms below the band levels are taken as the largest |state| per band: the gain is
// positive and rounding is monotonic, so gain x max|state| is exactly the largest
// |gain x state|, at one multiply per buffer instead of one per sample. Shaped: the output is
// the re-weighted sum, else the input; the sum is skipped then, as it would be thrown away.

// One channel, sample by sample.
template <bool Shaped>
void monoChain(float* x, long frames, float st[10], const float co[10], const float g[10], float out, float limit,
               float largest[10])
{
    for (long i = 0; i < frames; ++i) {
        const float in = x[i];
        float r = in;
        float y = 0.0f;
        // Unrolled, so that the stage states stay in registers from sample to sample.
#pragma GCC unroll 10
        for (int k = 0; k < 10; ++k) {
            const float a = st[k];
            r = r - a;
            st[k] = a + co[k] * r;
            if (Shaped)
                y = y + g[k] * a;
            const float m = std::fabs(a);
            largest[k] = m > largest[k] ? m : largest[k];
        }
        float o = (Shaped ? y + r : in) * out;
        o = o > limit ? limit : o;
        x[i] = o < -limit ? -limit : o;
    }
}

// Stereo as a pipeline: five vectors of two bands by two channels (lanes: band 2j left and
// right, band 2j+1 left and right). At step t band k works on sample t - k, so every lane does
// useful work; each lane still does exactly its band's arithmetic for its sample, in the same
// order as the one-channel chain above. Steps where a band has no sample (filling and draining the
// pipeline) leave that band's state and level alone.
template <bool Shaped>
class StereoPipeline
{
public:
    StereoPipeline(float* left, float* right, long frames, const float coefficient[10], const float gain[10],
                   float outputGain, float limit)
        : x0(left)
        , x1(right)
        , n(frames)
        , out(splat(outputGain))
        , lim(splat(limit))
    {
        for (int j = 0; j < 5; ++j) {
            co[j] = v4{coefficient[2 * j], coefficient[2 * j], coefficient[2 * j + 1], coefficient[2 * j + 1]};
            g[j] = v4{gain[2 * j], gain[2 * j], gain[2 * j + 1], gain[2 * j + 1]};
            r[j] = y[j] = mag[j] = splat(0.0f);
        }
    }

    void run(float state[20], float largest[10])
    {
        for (int j = 0; j < 5; ++j)
            st[j] = v4{state[2 * j], state[10 + 2 * j], state[2 * j + 1], state[10 + 2 * j + 1]};
        const long full = n > 9 ? n : 9; // steps 9 .. n-1 have every band busy
        long t = 0;
        for (; t < 9 && t < n + 9; ++t)
            step<true>(t);
        for (; t < full; ++t)
            step<false>(t);
        for (; t < n + 9; ++t)
            step<true>(t);
        for (int j = 0; j < 5; ++j) {
            state[2 * j] = st[j][0];
            state[10 + 2 * j] = st[j][1];
            state[2 * j + 1] = st[j][2];
            state[10 + 2 * j + 1] = st[j][3];
            largest[2 * j] = std::max(mag[j][0], mag[j][1]);
            largest[2 * j + 1] = std::max(mag[j][2], mag[j][3]);
        }
    }

private:
    template <bool Partial>
    inline __attribute__((always_inline)) void step(long t)
    {
        const bool hasInput = !Partial || t < n;
        // Lanes 2 and 3 of the vector before band 0: the new sample, and a sum of 0.
        v4 rBefore = hasInput ? v4{0.0f, 0.0f, x0[t], x1[t]} : splat(0.0f);
        v4 yBefore = splat(0.0f);
#pragma GCC unroll 5
        for (int j = 0; j < 5; ++j) {
            const v4i pick = {2, 3, 4, 5};
            const v4 rIn = __builtin_shuffle(rBefore, r[j], pick);
            const v4 a = st[j];
            const v4 rOut = rIn - a;
            v4 next = a + co[j] * rOut;
            v4 m = larger(magnitude(a), mag[j]);
            rBefore = r[j];
            r[j] = rOut;
            if (Shaped) {
                const v4 yIn = __builtin_shuffle(yBefore, y[j], pick);
                yBefore = y[j];
                y[j] = yIn + g[j] * a;
            }
            if (Partial) {
                const long b = 2 * j;
                const v4i busy = {busyAt(t - b), busyAt(t - b), busyAt(t - b - 1), busyAt(t - b - 1)};
                next = busy ? next : a;
                m = busy ? m : mag[j];
            }
            st[j] = next;
            mag[j] = m;
        }
        const long s = t - 9; // the sample that left band 9
        if (Partial && (s < 0 || s >= n))
            return;
        const v4 o = clip((Shaped ? y[4] + r[4] : v4{0.0f, 0.0f, x0[s], x1[s]}) * out, lim);
        x0[s] = o[2];
        x1[s] = o[3];
    }

    int busyAt(long sample) const
    {
        return sample >= 0 && sample < n ? -1 : 0;
    }

    float* x0;
    float* x1;
    long n;
    v4 out;
    v4 lim;
    v4 co[5], g[5], st[5], mag[5], r[5], y[5];
};

// One channel while the gains move from `from` to `to`: sample i of the ramp (counted from
// `done`) is weighed with the gains a share (done + i + 1) / length of the way.
template <bool Shaped>
void rampedChain(float* x, long frames, float st[10], const float co[10], const float from[10], const float to[10],
                 long done, long length, float out, float limit, float peaks[10])
{
    for (long i = 0; i < frames; ++i) {
        const float t = float(done + i + 1) / float(length);
        const float in = x[i];
        float r = in;
        float y = 0.0f;
        for (int k = 0; k < 10; ++k) {
            const float a = st[k];
            r = r - a;
            st[k] = a + co[k] * r;
            const float g = from[k] + (to[k] - from[k]) * t;
            if (Shaped)
                y = y + g * a;
            const float m = std::fabs(g * a);
            peaks[k] = m > peaks[k] ? m : peaks[k];
        }
        float o = (Shaped ? y + r : in) * out;
        o = o > limit ? limit : o;
        x[i] = o < -limit ? -limit : o;
    }
}

} // namespace

void cEquilizer::DoEffect(float* buffer, long frames, long channels)
{
    run(buffer, frames, channels, mute ? 0.0f : masterGain.load(std::memory_order_relaxed), 1.0f);
}

void cEquilizer::Filter(float* buffer, long frames, long channels)
{
    run(buffer, frames, channels, 1.0f, std::numeric_limits<float>::infinity());
}

void cEquilizer::run(float* buffer, long frames, long channels, float out, float limit)
{
    for (float& p : peak)
        p = 0.0f;
    if (!buffer || frames <= 0)
        return;
    if (channels > 2)
        channels = 2;
    if (start.running())
        start.apply(buffer, frames, channels);
    // Everything the other threads may write is read once per buffer.
    float g[10];
    bool changed = false;
    for (int k = 0; k < 10; ++k) {
        g[k] = gain[k].load(std::memory_order_relaxed);
        changed = changed || g[k] != rampTo[k];
    }
    if (changed) {
        // From the gains heard now, also when a ramp is still under way.
        const float t = float(rampDone) / float(rampFrames);
        for (int k = 0; k < 10; ++k) {
            rampFrom[k] = rampFrom[k] + (rampTo[k] - rampFrom[k]) * t;
            rampTo[k] = g[k];
        }
        rampDone = 0;
    }
    const bool shaped = active;
    // The ramp's part of the buffer, channel by channel, then the rest at the new gains.
    const long ramped = std::min(frames, rampFrames - rampDone);
    float rampPeaks[10] = {};
    if (ramped > 0) {
        for (long c = 0; c < channels; ++c) {
            if (shaped)
                rampedChain<true>(buffer + c * frames, ramped, state + 10 * c, coefficient, rampFrom, rampTo, rampDone,
                                  rampFrames, out, limit, rampPeaks);
            else
                rampedChain<false>(buffer + c * frames, ramped, state + 10 * c, coefficient, rampFrom, rampTo, rampDone,
                                   rampFrames, out, limit, rampPeaks);
        }
        rampDone += ramped;
    }
    const long rest = frames - ramped;
    float largest[10] = {};
    if (rest > 0 && channels == 2) {
        float* left = buffer + ramped;
        float* right = buffer + frames + ramped;
        if (shaped)
            StereoPipeline<true>(left, right, rest, coefficient, g, out, limit).run(state, largest);
        else
            StereoPipeline<false>(left, right, rest, coefficient, g, out, limit).run(state, largest);
    } else if (rest > 0) {
        if (shaped)
            monoChain<true>(buffer + ramped, rest, state, coefficient, g, out, limit, largest);
        else
            monoChain<false>(buffer + ramped, rest, state, coefficient, g, out, limit, largest);
    }
    for (int k = 0; k < 10; ++k)
        peak[k] = std::max(rampPeaks[k], g[k] * largest[k]);
}
