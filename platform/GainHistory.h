#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The player's gain as it is written to the sound server, and what it was written with: the sound
// as enqueued (before the gain) and the gain of each frame, for the frames the server holds and has
// not yet handed to its sink, so that a change of the volume can write them again. Positions are
// frames of the stream. Pure arithmetic: the output queue does the talking to the server.
class GainHistory
{
public:
    // A change of the gain is spread over this much (seconds): never a step.
    static constexpr double kRampSeconds = 0.005;

    void setFormat(uint32_t channels, double sampleRate);
    uint32_t channels() const { return m_channels; }
    // Frames of a ramp.
    uint32_t rampFrames() const { return m_rampFrames; }

    // The frames kept: [begin, end).
    uint64_t begin() const { return m_begin; }
    uint64_t end() const { return m_end; }
    bool empty() const { return m_end == m_begin; }
    void clear() { m_begin = m_end = 0; }

    // The gain the frame before `at` was written with; `otherwise` where it is not kept.
    float gainBefore(uint64_t at, float otherwise) const;

    // `frames` frames of sound as enqueued (`pre`, interleaved), written at `at`: times the gain, which
    // moves from the one before `at` to `target` over at least a ramp, clipped at full scale, into `out`
    // (as many samples). The frames and their gains are kept; what was kept past them stays. A write
    // that does not join what is kept starts the history anew.
    void write(const float* pre, size_t frames, uint64_t at, float target, float* out);
    // What is kept from `from` on, written again towards `target` (ramped from the gain before
    // `from`) into `out` (resized); returns the frames, 0 when none are kept there.
    size_t rewrite(uint64_t from, float target, std::vector<float>* out);
    // The server has handed the sink everything before `at`: that is never written again. The frame
    // before it stays, as the gain a later ramp starts from.
    void forgetBefore(uint64_t at);

    // Where a change of the gain may begin (frames): past what the sink may have mixed by the time
    // the writes reach the server, so that the ramp is heard whole, on a sink that takes back what it
    // mixed and on one that cannot. `heard`: where the sink plays now; `read`: what the server has
    // handed to the sink; `mixedAhead`: the most the sink mixes ahead of what is heard; `margin`:
    // the writes' way to the server. A stream that plays nothing yet (corked) may change from `read`.
    static uint64_t rewriteStart(uint64_t heard, uint64_t read, uint64_t mixedAhead, uint64_t margin, bool playing);
    // The writes' way to the server and a sink's thread that runs late: such a thread mixes what it
    // missed and its latency at once, past what the server's figures showed. (A sink that rewinds takes
    // back what a ramp placed too early falls in; one that cannot would step there.)
    static constexpr uint64_t kMarginUsec = 25000;
    static constexpr uint64_t kMostMarginUsec = 150000;
    // The margin for a change whose timing answer took `answerUsec` to come: a busy machine, whose
    // answers come late, delivers the writes as late, so they get as long again (at most 150 ms).
    static uint64_t marginUsec(uint64_t answerUsec);

private:
    void reserve(uint64_t frames);
    size_t slot(uint64_t frame) const { return size_t(frame & (m_capacity - 1)); }
    float gainAt(uint64_t frame) const { return m_gains[slot(frame)]; }
    // Gains frames [at, at + frames) from `pre` (or from what is kept, when pre is null) into out.
    void gainInto(const float* pre, size_t frames, uint64_t at, float target, float* out);

    uint32_t m_channels = 2;
    uint32_t m_rampFrames = 220;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
    // A ring of frames (a power of two): frame f lies at slot f mod capacity.
    uint64_t m_capacity = 0;
    std::vector<float> m_samples;
    std::vector<float> m_gains;
};
