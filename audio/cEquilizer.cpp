#include "audio/cEquilizer.h"
#include "audio/EqPresetSource.h"

#include <algorithm>
#include <cmath>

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
    Init(44100);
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

void cEquilizer::setValues(const int values[10])
{
    for (int k = 0; k < 10; ++k) {
        const float db = float(values[k] / 10.0 - 18.0);
        const float g = std::pow(10.0f, db / 20.0f);
        gain[k] = g;
        if (g != 1.0f)
            active = true; // stays on: a flat preset later passes through the chain unchanged
    }
}

void cEquilizer::Init(long sampleRate)
{
    for (int k = 0; k < 10; ++k)
        coefficient[k] = sampleRate > 0 ? kTwoPi * float(frequency[k]) / float(sampleRate) : 0.0f;
    EQ_Reset();
}

void cEquilizer::EQ_Reset()
{
    for (float& s : state)
        s = 0.0f;
}

void cEquilizer::DoEffect(float* buffer, long frames, long channels)
{
    for (float& p : peak)
        p = 0.0f;
    if (!buffer || frames <= 0)
        return;
    if (channels > 2)
        channels = 2;
    float g[10];
    for (int k = 0; k < 10; ++k)
        g[k] = gain[k].load(std::memory_order_relaxed);
    const float out = mute ? 0.0f : masterGain.load(std::memory_order_relaxed);
    const bool useFilter = active;
    float pk[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    float co[10];
    for (int k = 0; k < 10; ++k)
        co[k] = coefficient[k];
    auto clip = [](float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); };
    if (channels == 2) {
        // Both channels in the lanes of one vector: the same single-precision arithmetic per
        // channel as below, at half the instructions.
        typedef float v4 __attribute__((vector_size(16)));
        typedef int v4i __attribute__((vector_size(16)));
        const v4i absMask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        v4 st[10], cv[10], gv[10], pv[10];
        for (int k = 0; k < 10; ++k) {
            st[k] = v4{state[k], state[10 + k], 0.0f, 0.0f};
            cv[k] = v4{co[k], co[k], co[k], co[k]};
            gv[k] = v4{g[k], g[k], g[k], g[k]};
            pv[k] = v4{0.0f, 0.0f, 0.0f, 0.0f};
        }
        float* x0 = buffer;
        float* x1 = buffer + frames;
        for (long i = 0; i < frames; ++i) {
            const v4 in = {x0[i], x1[i], 0.0f, 0.0f};
            v4 r = in;
            v4 y = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 10; ++k) {
                const v4 a = st[k];
                r = r - a;
                st[k] = a + cv[k] * r;
                const v4 w = gv[k] * a;
                y = y + w;
                const v4 m = (v4)((v4i)w & absMask);
                pv[k] = m > pv[k] ? m : pv[k];
            }
            y = y + r;
            const v4 o = useFilter ? y : in;
            x0[i] = clip(o[0] * out);
            x1[i] = clip(o[1] * out);
        }
        for (int k = 0; k < 10; ++k) {
            state[k] = st[k][0];
            state[10 + k] = st[k][1];
            pk[k] = std::max(pv[k][0], pv[k][1]);
        }
    } else {
        float* st = state;
        float* x = buffer;
        for (long i = 0; i < frames; ++i) {
            const float in = x[i];
            float r = in, y = 0.0f;
            for (int k = 0; k < 10; ++k) {
                const float a = st[k];
                r -= a;
                st[k] = a + co[k] * r;
                const float w = g[k] * a;
                y += w;
                pk[k] = std::max(pk[k], std::fabs(w));
            }
            y += r;
            x[i] = clip((useFilter ? y : in) * out);
        }
    }
    for (int k = 0; k < 10; ++k)
        peak[k] = pk[k];
}
