#include "audio/cEquilizer.h"
#include "audio/EqPresetSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {
// While a change is heard the bells are designed anew every this many frames: each frame, since a step of
// a boost's gain every few frames is a step of the sound (5 ms of it, so ten bells a frame cost nothing).
const long kRampStep = 1;

// Decaying states would reach the subnormal range, which costs a hundred times the time per operation
// on x86: flushed to zero while the equalizer runs.
class FlushSubnormals
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    FlushSubnormals()
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(m_saved | 0x8040); // flush to zero, denormals are zero
    }
    ~FlushSubnormals()
    {
        _mm_setcsr(m_saved);
    }

private:
    unsigned int m_saved;
#endif
};
} // namespace

cEquilizer::cEquilizer()
{
    for (int k = 0; k < 10; ++k) {
        frequency[k] = EqDesign::kFrequency[k];
        peak[k] = 0.0f;
        gain[k] = 1.0f;
        value[k] = 180;
    }
    getSettings();
    setRate(44100);
    settle();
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
        const int v = std::min(360, std::max(0, values[k]));
        const float g = gainOf(v);
        gain[k] = g;
        value[k] = v;
        if (g != 1.0f)
            active = true;
    }
}

void cEquilizer::setRate(long sampleRate)
{
    design = EqDesign(sampleRate);
    for (int k = 0; k < 10; ++k)
        coefficient[k] = float(design.splitCoefficient(k));
    // 5 ms: short enough to go unheard, long enough to leave no step.
    rampFrames = std::max(1L, design.rate() / 200);
    start.setRate(sampleRate);
}

void cEquilizer::loadBells(const double db[10])
{
    for (int k = 0; k < 10; ++k) {
        const EqDesign::Section q = design.bell(k, db[k]);
        coefficients.d[k] = float(q.d);
        coefficients.e[k] = float(q.e);
        coefficients.f1[k] = float(q.f1);
        coefficients.g1[k] = float(q.g1);
        coefficients.f2[k] = float(q.f2);
        coefficients.g2[k] = float(q.g2);
    }
}

void cEquilizer::Init(long sampleRate)
{
    setRate(sampleRate);
    EQ_Reset();
    settle();
}

void cEquilizer::restFilters()
{
    for (float& s : state)
        s = 0.0f;
    for (BellState& b : bell) {
        std::fill(b.s1, b.s1 + 10, 0.0f);
        std::fill(b.s2, b.s2 + 10, 0.0f);
    }
}

void cEquilizer::settle()
{
    restFilters();
    // At the settings as they are, no change under way.
    for (int k = 0; k < 10; ++k) {
        applied[k] = value[k].load(std::memory_order_relaxed);
        rampFrom[k] = rampTo[k] = gain[k].load();
    }
    design.solve(applied, rampToDb);
    std::copy(rampToDb, rampToDb + 10, rampFromDb);
    loadBells(rampToDb);
    rampDone = rampFrames;
}

void cEquilizer::EQ_Reset()
{
    restFilters();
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

// One sample through the ten bells in series.
inline float bells(float v, const cEquilizer::Bells& q, cEquilizer::BellState& s)
{
#pragma GCC unroll 10
    for (int k = 0; k < 10; ++k) {
        const float s1 = s.s1[k];
        const float y = q.d[k] * v + q.e[k] * s1;
        s.s1[k] = (q.f1[k] * v + s.s2[k]) + q.g1[k] * s1;
        s.s2[k] = q.f2[k] * v + q.g2[k] * s1;
        v = y;
    }
    return v;
}

inline float clipped(float o, float limit)
{
    o = o > limit ? limit : o;
    return o < -limit ? -limit : o;
}

inline int busyAt(long sample, long n)
{
    return sample >= 0 && sample < n ? -1 : 0;
}

// The split that measures the band levels: a chain of one-pole low-passes on a residual, each stage taking
// the low part of what the stages before it left over; the largest |state| per band is kept (the level is
// the band's gain times it). The bells as EqDesign gives them, in state-space form (no stage waits on its
// own output): y = d x + e s1, s1 = f1 x + s2 + g1 s1, s2 = f2 x + g2 s1; at 0 dB y is x exactly.
//
// One channel, sample by sample: the split on the input, the bells, then the output gain and the clip.
void monoChain(float* x, long frames, float st[10], const float co[10], float largest[10], const cEquilizer::Bells& q,
               cEquilizer::BellState& s, float out, float limit)
{
    for (long i = 0; i < frames; ++i) {
        const float in = x[i];
        float r = in;
#pragma GCC unroll 10
        for (int k = 0; k < 10; ++k) {
            const float a = st[k];
            r = r - a;
            st[k] = a + co[k] * r;
            const float m = std::fabs(a);
            largest[k] = m > largest[k] ? m : largest[k];
        }
        x[i] = clipped(bells(in, q, s) * out, limit);
    }
}

// The bells alone, and the output gain: the part of a buffer in which a change is heard.
void rampedBells(float* x, long frames, const cEquilizer::Bells& q, cEquilizer::BellState& s, float out, float limit)
{
    for (long i = 0; i < frames; ++i)
        x[i] = clipped(bells(x[i], q, s) * out, limit);
}

// The split while the level weights move from `from` to `to`: sample i (counted from `done`) is weighed
// with the weights a share (done + i + 1) / length of the way.
void rampedSplit(const float* x, long frames, float st[10], const float co[10], const float from[10],
                 const float to[10], long done, long length, float peaks[10])
{
    for (long i = 0; i < frames; ++i) {
        const float t = float(done + i + 1) / float(length);
        float r = x[i];
        for (int k = 0; k < 10; ++k) {
            const float a = st[k];
            r = r - a;
            st[k] = a + co[k] * r;
            const float g = from[k] + (to[k] - from[k]) * t;
            const float m = std::fabs(g * a);
            peaks[k] = m > peaks[k] ? m : peaks[k];
        }
    }
}

// Stereo as a pipeline: the split and the bells each in five vectors of two bands by two channels (lanes:
// band 2j left and right, band 2j+1 left and right). At step t band k works on sample t - k, so every lane
// does useful work; each lane does exactly its band's arithmetic for its sample, in the same order as the
// one-channel chain above. Steps where a band has no sample (filling and draining the pipeline) leave that
// band's state and level alone.
class StereoChain
{
public:
    StereoChain(float* left, float* right, long frames, const float coefficient[10], const cEquilizer::Bells& q,
                float outputGain, float limit)
        : x0(left)
        , x1(right)
        , n(frames)
        , out(splat(outputGain))
        , lim(splat(limit))
    {
        for (int j = 0; j < 5; ++j) {
            const int lo = 2 * j, hi = 2 * j + 1;
            co[j] = v4{coefficient[lo], coefficient[lo], coefficient[hi], coefficient[hi]};
            d[j] = v4{q.d[lo], q.d[lo], q.d[hi], q.d[hi]};
            e[j] = v4{q.e[lo], q.e[lo], q.e[hi], q.e[hi]};
            f1[j] = v4{q.f1[lo], q.f1[lo], q.f1[hi], q.f1[hi]};
            g1[j] = v4{q.g1[lo], q.g1[lo], q.g1[hi], q.g1[hi]};
            f2[j] = v4{q.f2[lo], q.f2[lo], q.f2[hi], q.f2[hi]};
            g2[j] = v4{q.g2[lo], q.g2[lo], q.g2[hi], q.g2[hi]};
            r[j] = mag[j] = y[j] = splat(0.0f);
        }
    }

    void run(float state[20], float largest[10], cEquilizer::BellState& left, cEquilizer::BellState& right)
    {
        for (int j = 0; j < 5; ++j) {
            const int lo = 2 * j, hi = 2 * j + 1;
            st[j] = v4{state[lo], state[10 + lo], state[hi], state[10 + hi]};
            s1[j] = v4{left.s1[lo], right.s1[lo], left.s1[hi], right.s1[hi]};
            s2[j] = v4{left.s2[lo], right.s2[lo], left.s2[hi], right.s2[hi]};
        }
        const long full = n > 9 ? n : 9; // steps 9 .. n-1 have every band busy
        long t = 0;
        for (; t < 9 && t < n + 9; ++t)
            step<true>(t);
        for (; t < full; ++t)
            step<false>(t);
        for (; t < n + 9; ++t)
            step<true>(t);
        for (int j = 0; j < 5; ++j) {
            const int lo = 2 * j, hi = 2 * j + 1;
            state[lo] = st[j][0];
            state[10 + lo] = st[j][1];
            state[hi] = st[j][2];
            state[10 + hi] = st[j][3];
            largest[lo] = std::max(mag[j][0], mag[j][1]);
            largest[hi] = std::max(mag[j][2], mag[j][3]);
            left.s1[lo] = s1[j][0];
            right.s1[lo] = s1[j][1];
            left.s1[hi] = s1[j][2];
            right.s1[hi] = s1[j][3];
            left.s2[lo] = s2[j][0];
            right.s2[lo] = s2[j][1];
            left.s2[hi] = s2[j][2];
            right.s2[hi] = s2[j][3];
        }
    }

private:
    template <bool Partial>
    inline __attribute__((always_inline)) void step(long t)
    {
        const bool hasInput = !Partial || t < n;
        // Lanes 2 and 3 of the vector before band 0: the new sample.
        const v4 in = hasInput ? v4{0.0f, 0.0f, x0[t], x1[t]} : splat(0.0f);
        v4 rBefore = in, yBefore = in;
#pragma GCC unroll 5
        for (int j = 0; j < 5; ++j) {
            const v4i pick = {2, 3, 4, 5};
            v4i busy = {-1, -1, -1, -1};
            if (Partial) {
                const long b = 2 * j;
                const int lo = busyAt(t - b, n), hi = busyAt(t - b - 1, n);
                busy = v4i{lo, lo, hi, hi};
            }
            const v4 rIn = __builtin_shuffle(rBefore, r[j], pick);
            const v4 a = st[j];
            const v4 rOut = rIn - a;
            v4 next = a + co[j] * rOut;
            v4 m = larger(magnitude(a), mag[j]);
            rBefore = r[j];
            r[j] = rOut;
            if (Partial) {
                next = busy ? next : a;
                m = busy ? m : mag[j];
            }
            st[j] = next;
            mag[j] = m;
            {
                const v4 x = __builtin_shuffle(yBefore, y[j], pick);
                yBefore = y[j];
                const v4 p = s1[j];
                const v4 yOut = d[j] * x + e[j] * p;
                v4 n1 = (f1[j] * x + s2[j]) + g1[j] * p;
                v4 n2 = f2[j] * x + g2[j] * p;
                if (Partial) {
                    n1 = busy ? n1 : p;
                    n2 = busy ? n2 : s2[j];
                }
                y[j] = yOut;
                s1[j] = n1;
                s2[j] = n2;
            }
        }
        const long s = t - 9; // the sample that left band 9
        if (Partial && (s < 0 || s >= n))
            return;
        v4 o = y[4] * out;
        o = o > lim ? lim : o;
        o = o < -lim ? -lim : o;
        x0[s] = o[2];
        x1[s] = o[3];
    }

    float* x0;
    float* x1;
    long n;
    v4 out, lim;
    v4 co[5], st[5], mag[5], r[5];
    v4 d[5], e[5], f1[5], g1[5], f2[5], g2[5], s1[5], s2[5], y[5];
};

} // namespace

void cEquilizer::DoEffect(float* buffer, long frames, long channels)
{
    run(buffer, frames, channels, mute ? 0.0f : masterGain.load(std::memory_order_relaxed), 1.0f);
}

void cEquilizer::Filter(float* buffer, long frames, long channels)
{
    run(buffer, frames, channels, 1.0f, std::numeric_limits<float>::infinity());
}

bool cEquilizer::takeChange()
{
    // Everything the other threads may write is read once per buffer.
    int now[10];
    bool changed = false;
    for (int k = 0; k < 10; ++k) {
        now[k] = value[k].load(std::memory_order_relaxed);
        changed = changed || now[k] != applied[k];
    }
    if (!changed)
        return false;
    std::copy(now, now + 10, applied);
    // From the gains heard now, also when a ramp is still under way.
    const double t = double(rampDone) / double(rampFrames);
    const float tf = float(rampDone) / float(rampFrames);
    for (int k = 0; k < 10; ++k) {
        rampFromDb[k] = rampFromDb[k] + (rampToDb[k] - rampFromDb[k]) * t;
        rampFrom[k] = rampFrom[k] + (rampTo[k] - rampFrom[k]) * tf;
        rampTo[k] = gainOf(now[k]);
    }
    design.solve(applied, rampToDb);
    rampDone = 0;
    return true;
}

void cEquilizer::run(float* buffer, long frames, long channels, float out, float limit)
{
    for (float& p : peak)
        p = 0.0f;
    if (!buffer || frames <= 0)
        return;
    if (channels > 2)
        channels = 2;
    const FlushSubnormals flush;
    if (start.running())
        start.apply(buffer, frames, channels);
    takeChange();
    // While a change is heard, the level weights and the bells' gains (in dB) move sample by sample.
    float rampPeaks[10] = {};
    long at = 0;
    while (rampDone < rampFrames && at < frames) {
        const long n = std::min(kRampStep, std::min(frames - at, rampFrames - rampDone));
        for (long c = 0; c < channels; ++c)
            rampedSplit(buffer + c * frames + at, n, state + 10 * c, coefficient, rampFrom, rampTo, rampDone,
                        rampFrames, rampPeaks);
        rampDone += n;
        const double t = double(rampDone) / double(rampFrames);
        double db[10];
        for (int k = 0; k < 10; ++k)
            db[k] = rampDone >= rampFrames ? rampToDb[k] : rampFromDb[k] + (rampToDb[k] - rampFromDb[k]) * t;
        loadBells(db);
        for (long c = 0; c < channels; ++c)
            rampedBells(buffer + c * frames + at, n, coefficients, bell[c], out, limit);
        at += n;
    }
    // The rest at the settings as they are. The bells run also when all stand at 0 dB (they give the input
    // exactly then), so their band-passes follow the sound and a change later starts from where it is.
    const long rest = frames - at;
    float largest[10] = {};
    if (rest > 0 && channels == 2)
        StereoChain(buffer + at, buffer + frames + at, rest, coefficient, coefficients, out, limit)
            .run(state, largest, bell[0], bell[1]);
    else if (rest > 0)
        monoChain(buffer + at, rest, state, coefficient, largest, coefficients, bell[0], out, limit);
    for (int k = 0; k < 10; ++k)
        peak[k] = std::max(rampPeaks[k], rampTo[k] * largest[k]);
    // A NaN or an infinity in the input would stay in the filters for good: they start from rest again.
    bool finite = true;
    for (long c = 0; c < channels; ++c)
        for (int k = 0; k < 10; ++k)
            finite = finite && std::isfinite(bell[c].s1[k]) && std::isfinite(bell[c].s2[k])
                     && std::isfinite(state[10 * c + k]);
    if (!finite)
        restFilters();
}
