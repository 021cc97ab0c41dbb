#pragma once
#include "platform/OutputQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Output queues whose playback was stopped while the server still holds their fade-out. Closed at
// once, a queue's stream leaves the sink: a sink that rewinds takes back what it mixed of it (the
// sound before the fade, cut mid-wave), one that cannot leaves the fade unplayed. So each is closed
// once its sink has played what it mixed ahead and the fade, at most kMostWait after it came, on a
// thread of its own: the next playback neither waits for it nor starts later. Whatever is still
// here when this goes is closed at its time before the destructor returns.
class RetiredQueues
{
public:
    using Clock = std::chrono::steady_clock;

    RetiredQueues() = default;
    ~RetiredQueues();
    RetiredQueues(const RetiredQueues&) = delete;
    RetiredQueues& operator=(const RetiredQueues&) = delete;

    // Takes a stopped queue (stop() or silence() returned: it calls nobody back any more). One on the
    // null clock, which holds nothing on a server, is closed at once.
    void retire(std::unique_ptr<OutputQueue> queue);
    // Queues not closed yet.
    int pending() const;
    // When the fade-outs of the queues retired so far have been heard (a queue's fade lies past what
    // its sink had mixed at the stop). A new playback's sound heard before would sound together with
    // the old one, louder than either.
    Clock::time_point quietAfter() const;

    // How long after a stop a queue is kept: what its sink mixes ahead (its latency), and beyond that
    // the fade, which lies just past what the sink plays, and the server's own delays.
    static Clock::duration keepFor(double sinkLatencySeconds);
    static constexpr std::chrono::milliseconds kMargin{100};
    static constexpr std::chrono::milliseconds kFadeHeard{30}; // past the sink's latency: margin and fade
    static constexpr std::chrono::milliseconds kMostWait{1000};

private:
    struct Entry
    {
        std::unique_ptr<OutputQueue> queue;
        Clock::time_point closeAt;
    };
    void run();
    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<Entry> entries; // in the order they close
    Clock::time_point quiet{};
    bool quitting = false;
    std::thread worker;
};
