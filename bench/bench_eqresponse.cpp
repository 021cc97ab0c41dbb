// The equalizer as heard: each band moved on its own to +6, +12, +18 and -12 dB, the level of a steady tone
// at its frequency; each stock preset's response at 1, 4, 8, 12, 16 and 20 kHz, beside the bands' values
// and beside the one-pole chain on a residual the equalizer ran before (its coefficient 2 pi f / rate, above
// 1 for the top bands); all measured with steady tones through cEquilizer::DoEffect. Then the time a change
// of the values takes to solve (EqDesign::solve, at each change on the sound thread), and the cost per
// sample of both chains on stereo noise in 8192-frame buffers, in the same run (the fastest buffer).
// Prints figures; asserts nothing. Usage: bench_eqresponse [rounds, default 7]
#include "audio/EqDesign.h"
#include "audio/cEquilizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const struct
{
    const char* name;
    int values[10];
} kPresets[] = {
    {"Standart", {180, 180, 180, 180, 180, 180, 180, 180, 180, 180}},
    {"Pop", {175, 185, 210, 215, 210, 170, 200, 200, 170, 170}},
    {"Rock", {220, 205, 160, 150, 170, 180, 220, 240, 240, 240}},
    {"Klassik", {180, 180, 180, 180, 180, 180, 140, 140, 140, 120}},
    {"Soft", {200, 180, 175, 170, 175, 200, 220, 230, 235, 240}},
    {"Reggae", {180, 180, 175, 200, 180, 200, 200, 180, 180, 180}},
    {"Dance", {240, 230, 200, 180, 180, 160, 150, 140, 140, 180}},
    {"Club", {180, 180, 200, 220, 220, 220, 200, 180, 180, 180}},
    {"Techno", {220, 205, 180, 155, 165, 180, 215, 235, 230, 225}},
    {"Xtra Bass", {230, 230, 230, 200, 180, 160, 150, 140, 130, 130}},
    {"Party", {220, 220, 180, 180, 180, 180, 180, 180, 210, 210}},
    {"Konzert", {160, 180, 200, 210, 220, 220, 205, 200, 200, 195}},
};
const double kPoints[] = {1000, 4000, 8000, 12000, 16000, 20000};

// The chain the equalizer ran before, as it ran in steady state: ten one-pole stages on a residual,
// coefficient 2 pi f / rate, the band components re-weighted and added to the final residual, the
// peaks per band, the volume and the clip. Stereo as the same four-lane pipeline.
class OldChain
{
public:
    typedef float v4 __attribute__((vector_size(16)));
    typedef int v4i __attribute__((vector_size(16)));

    float peak[10] = {};
    float co[10];
    float g[10];
    float st[20] = {};

    OldChain(const int values[10], long rate)
    {
        const long f[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
        for (int k = 0; k < 10; ++k) {
            co[k] = 6.283185307f * float(f[k]) / float(rate);
            g[k] = cEquilizer::gainOf(values[k]);
        }
    }

    void DoEffect(float* buffer, long frames, long channels, float out)
    {
        float largest[10] = {};
        if (channels == 2) {
            Pipeline p(buffer, buffer + frames, frames, co, g, out, 1.0f);
            p.run(st, largest);
        } else {
            mono(buffer, frames, out, largest);
        }
        for (int k = 0; k < 10; ++k)
            peak[k] = g[k] * largest[k];
    }

private:
    static v4 splat(float v) { return v4{v, v, v, v}; }
    static v4 magnitude(v4 v)
    {
        const v4i m = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        return (v4)((v4i)v & m);
    }

    void mono(float* x, long frames, float out, float largest[10])
    {
        for (long i = 0; i < frames; ++i) {
            float r = x[i], y = 0.0f;
#pragma GCC unroll 10
            for (int k = 0; k < 10; ++k) {
                const float a = st[k];
                r = r - a;
                st[k] = a + co[k] * r;
                y = y + g[k] * a;
                const float m = std::fabs(a);
                largest[k] = m > largest[k] ? m : largest[k];
            }
            float o = (y + r) * out;
            o = o > 1.0f ? 1.0f : o;
            x[i] = o < -1.0f ? -1.0f : o;
        }
    }

    class Pipeline
    {
    public:
        Pipeline(float* l, float* r_, long frames, const float c[10], const float gg[10], float o, float limit)
            : x0(l)
            , x1(r_)
            , n(frames)
            , out(splat(o))
            , lim(splat(limit))
        {
            for (int j = 0; j < 5; ++j) {
                co[j] = v4{c[2 * j], c[2 * j], c[2 * j + 1], c[2 * j + 1]};
                g[j] = v4{gg[2 * j], gg[2 * j], gg[2 * j + 1], gg[2 * j + 1]};
                r[j] = y[j] = mag[j] = splat(0.0f);
            }
        }
        void run(float state[20], float largest[10])
        {
            for (int j = 0; j < 5; ++j)
                st[j] = v4{state[2 * j], state[10 + 2 * j], state[2 * j + 1], state[10 + 2 * j + 1]};
            const long full = n > 9 ? n : 9;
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
            v4 rBefore = hasInput ? v4{0.0f, 0.0f, x0[t], x1[t]} : splat(0.0f);
            v4 yBefore = splat(0.0f);
#pragma GCC unroll 5
            for (int j = 0; j < 5; ++j) {
                const v4i pick = {2, 3, 4, 5};
                const v4 rIn = __builtin_shuffle(rBefore, r[j], pick);
                const v4 a = st[j];
                const v4 rOut = rIn - a;
                v4 next = a + co[j] * rOut;
                v4 m = magnitude(a) > mag[j] ? magnitude(a) : mag[j];
                rBefore = r[j];
                r[j] = rOut;
                const v4 yIn = __builtin_shuffle(yBefore, y[j], pick);
                yBefore = y[j];
                y[j] = yIn + g[j] * a;
                if (Partial) {
                    const long b = 2 * j;
                    const v4i busy = {busyAt(t - b), busyAt(t - b), busyAt(t - b - 1), busyAt(t - b - 1)};
                    next = busy ? next : a;
                    m = busy ? m : mag[j];
                }
                st[j] = next;
                mag[j] = m;
            }
            const long s = t - 9;
            if (Partial && (s < 0 || s >= n))
                return;
            v4 o = (y[4] + r[4]) * out;
            o = o > lim ? lim : o;
            o = o < -lim ? -lim : o;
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
        v4 out, lim;
        v4 co[5], g[5], st[5], mag[5], r[5], y[5];
    };
};

// The amplitude of the hz component of x (a lock-in over whole buffers).
double amplitudeAt(const std::vector<float>& x, double hz, double rate, long from)
{
    double re = 0, im = 0;
    const long n = long(x.size()) - from;
    for (long i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * hz * double(from + i) / rate;
        re += x[size_t(from + i)] * std::cos(w);
        im += x[size_t(from + i)] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

// A steady tone through a filter that takes channel-major stereo buffers of 4096 frames: its gain in dB.
template <class Run>
double responseDb(Run run, double hz, double rate)
{
    const long block = 4096, blocks = 8, frames = block * blocks;
    std::vector<float> in(static_cast<size_t>(frames)), heard(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)
        in[size_t(i)] = float(0.1 * std::sin(2.0 * M_PI * hz * double(i) / rate));
    std::vector<float> b(static_cast<size_t>(2 * block));
    for (long at = 0; at < frames; at += block) {
        std::copy(in.begin() + at, in.begin() + at + block, b.begin());
        std::copy(in.begin() + at, in.begin() + at + block, b.begin() + block);
        run(b.data(), block);
        std::copy(b.begin(), b.begin() + block, heard.begin() + at);
    }
    const long from = frames / 2; // settled
    return 20.0 * std::log10(amplitudeAt(heard, hz, rate, from) / amplitudeAt(in, hz, rate, from));
}

// The value heard at hz by the bands' own rule: a band's value at its frequency, above the top band
// between 0 dB and its value; shown beside the measurement.
double bandValueAt(const int values[10], double hz)
{
    const long f[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
    for (int k = 0; k < 10; ++k)
        if (std::fabs(hz - double(f[k])) < 1.0)
            return values[k] / 10.0 - 18.0;
    return NAN;
}

void printResponses(long rate)
{
    std::printf("\nResponse at %ld Hz, dB (new | before); the band's value where a band lies there; above 12 kHz the\n"
                "rule is between 0 dB and the 12 kHz band's value:\n",
                rate);
    std::printf("%-10s %-14s", "preset", "12k band");
    for (double p : kPoints)
        std::printf(" %15.0f", p);
    std::printf("\n");
    for (const auto& p : kPresets) {
        std::printf("%-10s %+6.1f dB     ", p.name, p.values[9] / 10.0 - 18.0);
        for (double hz : kPoints) {
            cEquilizer eq;
            eq.setValues(p.values);
            eq.Init(rate);
            OldChain old(p.values, rate);
            const double now = responseDb([&](float* b, long n) { eq.DoEffect(b, n, 2); }, hz, double(rate));
            const double before = responseDb([&](float* b, long n) { old.DoEffect(b, n, 2, 1.0f); }, hz, double(rate));
            const double value = bandValueAt(p.values, hz);
            char cell[40];
            if (std::isnan(value))
                std::snprintf(cell, sizeof cell, "%+5.1f|%+5.1f", now, before);
            else
                std::snprintf(cell, sizeof cell, "%+5.1f|%+5.1f(%+.1f)", now, before, value);
            std::printf(" %15s", cell);
        }
        std::printf("\n");
    }
}

// Each band alone at +6, +12, +18 and -12 dB (the nine others at 0 dB): the level heard at its frequency.
void printBandsAlone(long rate)
{
    const int values[] = {240, 300, 360, 60};
    std::printf("\nEach band moved alone, the level heard at its frequency at %ld Hz, dB:\n", rate);
    std::printf("%-9s", "band");
    for (int v : values)
        std::printf(" %8s%+3.0f", "set", v / 10.0 - 18.0);
    std::printf("\n");
    const long f[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
    for (int band = 0; band < 10; ++band) {
        std::printf("%6ld Hz", f[band]);
        for (int v : values) {
            int preset[10] = {180, 180, 180, 180, 180, 180, 180, 180, 180, 180};
            preset[band] = v;
            cEquilizer eq;
            eq.setValues(preset);
            eq.Init(rate);
            std::printf(" %11.1f",
                        responseDb([&](float* b, long n) { eq.DoEffect(b, n, 2); }, double(f[band]), double(rate)));
        }
        std::printf("\n");
    }
}

// Microseconds one change of the values takes to solve: the stock presets, and each band moved alone
// over its travel in steps of 2 dB (each the fastest of 3 rounds: the mean and the slowest).
void printSolveTime()
{
    const EqDesign design(44100);
    double bells[10];
    const auto time = [&](auto each, int count) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            each(i);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e6 / count;
    };
    double stock = 1e30, alone = 0;
    double each[10][19];
    std::fill(&each[0][0], &each[0][0] + 190, 1e30);
    for (int round = 0; round < 3; ++round) {
        stock = std::min(stock, time([&](int i) { design.solve(kPresets[i % 12].values, bells); }, 120));
        for (int band = 0; band < 10; ++band)
            for (int step = 0; step < 19; ++step) {
                int v[10] = {180, 180, 180, 180, 180, 180, 180, 180, 180, 180};
                v[band] = 20 * step;
                each[band][step] = std::min(each[band][step], time([&](int) { design.solve(v, bells); }, 1));
            }
    }
    double slowest = 0;
    for (int band = 0; band < 10; ++band)
        for (int step = 0; step < 19; ++step) {
            alone += each[band][step] / 190.0;
            slowest = std::max(slowest, each[band][step]);
        }
    std::printf("\nSolve per change of the values, 44.1 kHz: stock presets %.1f us (mean); a band moved alone %.1f us"
                "\n(mean), %.1f us (slowest)\n",
                stock, alone, slowest);
}

// Nanoseconds per sample (one channel's sample) of `run` on a stereo noise buffer: the fastest of `buffers`
// runs, which a loaded machine disturbs least.
template <class Run>
double nsPerSample(Run run, int buffers)
{
    const long frames = 8192;
    std::vector<float> noise(static_cast<size_t>(2 * frames)), b(noise.size());
    uint32_t seed = 1;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.25f * float(int32_t(seed)) / 2147483648.0f;
    }
    double best = 1e30;
    for (int i = 0; i < buffers; ++i) {
        std::copy(noise.begin(), noise.end(), b.begin());
        const auto t0 = std::chrono::steady_clock::now();
        run(b.data(), frames);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best * 1e9 / double(2 * frames);
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    printBandsAlone(44100);
    printBandsAlone(48000);
    printResponses(44100);
    printResponses(48000);
    printSolveTime();

    std::printf(
        "\nCost per sample, stereo 8192-frame buffers of noise, 44.1 kHz, the fastest buffer of %d rounds of 20\n"
        "(alternated between the two):\n",
        rounds * 4);
    std::printf("%-10s %12s %12s %8s\n", "preset", "new ns", "before ns", "ratio");
    double worst = 0;
    for (const auto& p : kPresets) {
        cEquilizer eq;
        eq.setValues(p.values);
        eq.Init(44100);
        eq.masterGain = 0.8f;
        OldChain old(p.values, 44100);
        // Alternated, so both meet the same load.
        double now = 1e30, before = 1e30;
        for (int r = 0; r < rounds * 4; ++r) {
            now = std::min(now, nsPerSample([&](float* b, long n) { eq.DoEffect(b, n, 2); }, 20));
            before = std::min(before, nsPerSample([&](float* b, long n) { old.DoEffect(b, n, 2, 0.8f); }, 20));
        }
        std::printf("%-10s %12.2f %12.2f %8.2f\n", p.name, now, before, now / before);
        worst = std::max(worst, now / before);
    }
    std::printf("largest ratio new / before: %.2f\n", worst);
    return 0;
}
