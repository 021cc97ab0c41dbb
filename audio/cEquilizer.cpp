#include "audio/cEquilizer.h"
#include "audio/EqPresetSource.h"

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
    for (long c = 0; c < channels; ++c) {
        float* st = state + 10 * c;
        float* x = buffer + c * frames;
        for (long i = 0; i < frames; ++i) {
            const float in = x[i];
            float r = in;
            float y = 0.0f;
            for (int k = 0; k < 10; ++k) {
                const float s = st[k];
                r -= s;
                st[k] = s + coefficient[k] * r;
                const float w = g[k] * s;
                y += w;
                const float a = std::fabs(w);
                if (a > pk[k])
                    pk[k] = a;
            }
            y += r;
            float v = (useFilter ? y : in) * out;
            if (v > 1.0f)
                v = 1.0f;
            else if (v < -1.0f)
                v = -1.0f;
            x[i] = v;
        }
    }
    for (int k = 0; k < 10; ++k)
        peak[k] = pk[k];
}
