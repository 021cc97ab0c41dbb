#pragma once
#include <atomic>

// Ten-band equalizer: a chain of one-pole low-pass stages on a residual, with per-band peaks,
// master gain, mute and clipping. Buffers are channel-major (all of channel 0, then channel 1).
class cEquilizer
{
public:
    cEquilizer();
    ~cEquilizer();

    void getSettings();
    // Takes band values (0..360, 180 = 0 dB) directly.
    void setValues(const int values[10]);
    void Init(long sampleRate);
    void EQ_Reset();
    void DoEffect(float* buffer, long frames, long channels);
    // The same filter and band peaks without the master gain, mute and clipping: for an output
    // that applies those itself.
    void Filter(float* buffer, long frames, long channels);

    float peak[10];
    long bandCount = 10;
    std::atomic<float> masterGain{1.0f};
    float coefficient[10];
    std::atomic<float> gain[10];
    float state[20];
    std::atomic<bool> mute{false};
    long frequency[10];
    std::atomic<bool> active{false};

private:
    void run(float* buffer, long frames, long channels, float outputGain, float limit);
};
