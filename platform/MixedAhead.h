#pragma once
#include <cstdint>
#include <deque>
#include <utility>

// How far ahead of what is heard a sink mixes a stream (microseconds), from the server's timing answers
// (the sink's latency). A sink mixes in blocks, so one answer gives anything from
// nothing up to a block: the figure is the most that the answers of the last two seconds of playing gave,
// and so follows the sink when its latency changes. Answers taken while the stream does not play yet
// (corked, or not yet taken by the sink) count only until it plays: a freshly loaded or resumed sink
// reports the long latency it had before the stream asked for less.
class MixedAhead
{
public:
    static constexpr uint64_t kWindowUsec = 2000000;

    // An answer at nowUsec (any steady clock).
    void note(uint64_t nowUsec, uint64_t aheadUsec, bool playing);
    // The figure at nowUsec: the most of the answers while playing within the window, else the latest
    // answer; 0 before any.
    uint64_t usec(uint64_t nowUsec) const;

private:
    std::deque<std::pair<uint64_t, uint64_t>> m_playing; // (when, ahead)
    uint64_t m_latest = 0;
};
