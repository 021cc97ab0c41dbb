#pragma once
#include "audio/StartFade.h"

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
    // A new source at that rate: it starts from silence, so its first sound fades in.
    void Init(long sampleRate);
    // The filters at rest, and the next sound fades in as a start does (a seek, too).
    void EQ_Reset();
    void DoEffect(float* buffer, long frames, long channels);
    // The same filter and band peaks without the master gain, mute and clipping: for an output
    // that applies those itself.
    void Filter(float* buffer, long frames, long channels);
    // A band value's linear gain (0..360, 180 = 0 dB).
    static float gainOf(int value);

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
    void setRate(long sampleRate);
    void run(float* buffer, long frames, long channels, float outputGain, float limit);

    // The filters start from rest: the sound of a start rises smoothly into them.
    StartFade start;
    // A change of the gains is spread over rampFrames, so the sound has no step where it comes.
    long rampFrames = 0;
    long rampDone = 0;
    float rampFrom[10];
    float rampTo[10];
};
