/*
 * Computes one gain per frame from a running peak envelope and scales the buffer with it. setRate
 * turns times into frame counts, and restart arms the fade; until then apply does nothing. apply
 * feeds each frame's loudest magnitude to next, whose state carries over between buffers, so
 * frames must come in order.
 */
#include "audio/StartFade.h"

#include <algorithm>
#include <cmath>

namespace {
// -80 dBFS: what a decoder gives before the first sound (an MP3's encoder delay) may be zeroed.
const float kSilent = 1e-4f;
// A rise of the envelope above this share of the last jump's level is a jump of its own.
const float kJump = 1.12f;
}

void StartFade::setRate(long sampleRate)
{
    const long rate = sampleRate > 0 ? sampleRate : 44100;
    riseFrames = std::max(1L, rate / 200);
    slowRiseFrames = std::max(1L, rate / 100);
    holdFrames = rate / 200;
    // Half a period of 20 Hz: the envelope holds a steady tone's level between its peaks.
    blockFrames = std::max(1L, rate / 40);
    startFrames = rate * 3 / 10;
}

void StartFade::restart()
{
    on = true;
    heard = -1;
    blockPeak = lastBlockPeak = envelope = 0.0f;
    blockFill = 0;
    // With level and reference at zero, the first audible frame counts as a jump from silence and
    // rises without a hold.
    level = from = reference = 0.0f;
    riseDone = riseLength = holdLeft = 0;
}

float StartFade::rise(long done, long length) const
{
    return 0.5f - 0.5f * std::cos(float(M_PI) * float(done) / float(length));
}

float StartFade::next(float magnitude)
{
    if (heard < 0) {
        if (!(magnitude > kSilent))
            return 0.0f;
        heard = 0;
    }
    // A peak stays in the envelope for one to two blocks, so a wave's zero crossings don't read as
    // a fall.
    if (++blockFill > blockFrames) {
        blockFill = 1;
        lastBlockPeak = blockPeak;
        blockPeak = 0.0f;
    }
    blockPeak = std::max(blockPeak, magnitude);
    envelope = std::max(lastBlockPeak, blockPeak);
    const bool late = heard >= startFrames;
    ++heard;
    if (envelope <= level) {
        level = reference = envelope;
        riseDone = riseLength;
        holdLeft = 0;
    } else {
        // With level and reference at 0.1, a steady envelope of 0.5 exceeds 0.112: the gain stays
        // at 0.2 for the hold, then climbs to 1.
        if (!late && envelope > kJump * reference) {
            const bool fromSilence = level <= kSilent;
            from = level;
            reference = envelope;
            riseDone = 0;
            riseLength = fromSilence ? riseFrames : slowRiseFrames;
            holdLeft = fromSilence ? 0 : holdFrames;
        } else if (riseDone >= riseLength && holdLeft == 0) {
            from = level;
            riseDone = 0;
            riseLength = riseFrames;
        }
        reference = std::min(reference, envelope);
        // Once late, no jump or hold can begin, so the level meets the envelope within one rise.
        if (late)
            holdLeft = 0;
        if (holdLeft > 0) {
            --holdLeft;
        } else {
            ++riseDone;
            level = riseDone >= riseLength ? envelope : from + (envelope - from) * rise(riseDone, riseLength);
        }
    }
    if (late && level >= envelope)
        on = false;
    return envelope > 0.0f ? level / envelope : 1.0f;
}

void StartFade::apply(float* buffer, long frames, long channels)
{
    // Frames after the one that clears on stay untouched.
    for (long i = 0; i < frames && on; ++i) {
        float magnitude = 0.0f;
        for (long c = 0; c < channels; ++c)
            magnitude = std::max(magnitude, std::fabs(buffer[c * frames + i]));
        const float g = next(magnitude);
        for (long c = 0; c < channels; ++c)
            buffer[c * frames + i] *= g;
    }
}
