#pragma once
#include "audio/EqDesign.h"
#include "audio/StartFade.h"

#include <atomic>

// Ten-band equalizer: a cascade of bell filters, one per band, at the bands' values and corrected for their
// overlap (EqDesign), so each band sounds as its value at its frequency; per-band peaks from a split of the input into
// low-pass bands; master gain, mute and clipping. Buffers are channel-major (all of channel 0, then channel 1).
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
    // The split's low-pass coefficients (the band levels are measured on it).
    float coefficient[10];
    std::atomic<float> gain[10];
    // The split's stage outputs, ten per channel.
    float state[20];
    std::atomic<bool> mute{false};
    long frequency[10];
    std::atomic<bool> active{false};

    // The bells as they run (EqDesign::Section).
    struct Bells
    {
        float d[10], e[10], f1[10], g1[10], f2[10], g2[10];
    };
    // The bells' band-pass states: s1 and s2 of each band, ten bands per channel.
    struct BellState
    {
        float s1[10];
        float s2[10];
    };

private:
    void setRate(long sampleRate);
    void run(float* buffer, long frames, long channels, float outputGain, float limit);
    // The bells at these gains (dB) into the coefficients the filters run with.
    void loadBells(const double db[10]);
    bool takeChange();
    // The filters' state at rest.
    void restFilters();
    // The filters at rest and the settings as they are, with no change under way: a new source.
    void settle();

    // The bells and the split for the source's rate, and the solve of the bells' gains.
    EqDesign design{44100};
    std::atomic<int> value[10];
    int applied[10];
    Bells coefficients;
    BellState bell[2];

    // The filters start from rest: the sound of a start rises smoothly into them.
    StartFade start;
    // A change of the gains is spread over rampFrames, so the sound has no step where it comes: the
    // bells' gains move in dB, the level weights linearly.
    long rampFrames = 0;
    long rampDone = 0;
    double rampFromDb[10];
    double rampToDb[10];
    float rampFrom[10];
    float rampTo[10];
};
