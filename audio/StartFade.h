#pragma once

// The first sound of a start, before the equalizer's filters: its level may rise only along a smooth
// ramp. A boosted bell at rest overshoots its steady sound at a sudden step of its input, and a decoded
// MP3 puts faint pre-echo before its first loud sound.
//
// One gain for all channels, so the image stays: an allowed level follows the input's peak envelope down
// at once and up along a raised cosine, 5 ms from silence. A level already heard (an intro, pre-echo)
// passes as it is; a jump above it waits 5 ms at that level and then rises over 10 ms, and each further
// jump while it waits starts the wait again, so pre-echo, which keeps climbing, stays down until the
// loud sound has come. Before the first sound, samples at or below -80 dBFS are zeroed, nothing louder.
// After 300 ms of sound it ends where the allowed level meets the envelope, and passes all untouched.
class StartFade
{
public:
    void setRate(long sampleRate);
    // A new start: what comes next meets filters at rest.
    void restart();
    bool running() const { return on; }
    // Scales a channel-major buffer in place.
    void apply(float* buffer, long frames, long channels);

private:
    // The gain for the next frame, whose loudest channel has this magnitude.
    float next(float magnitude);
    float rise(long done, long length) const;

    long riseFrames = 220;     // from silence, and small rises
    long slowRiseFrames = 441; // a jump above a level already heard
    long holdFrames = 220;     // before that rise
    long blockFrames = 1102;   // of the peak envelope: the longer of this block and the one before
    long startFrames = 13230;  // of sound, before it may end

    bool on = false;
    long heard = -1; // frames of sound so far; -1 before the first
    float blockPeak = 0.0f;
    float lastBlockPeak = 0.0f;
    long blockFill = 0;
    float envelope = 0.0f;
    float level = 0.0f;     // the allowed level
    float from = 0.0f;      // the level the current rise started at
    float reference = 0.0f; // the envelope at the last jump, or lower: what a jump is measured against
    long riseDone = 0;
    long riseLength = 0;
    long holdLeft = 0;
};
