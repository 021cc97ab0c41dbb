#include "audio/RetiredQueues.h"

#include <algorithm>

RetiredQueues::~RetiredQueues()
{
    {
        std::lock_guard<std::mutex> guard(m);
        quitting = true;
    }
    cv.notify_all();
    if (worker.joinable())
        worker.join();
}

RetiredQueues::Clock::duration RetiredQueues::keepFor(double sinkLatencySeconds)
{
    // A sink whose latency was never reported may hold anything up to the bound.
    if (!(sinkLatencySeconds > 0.0))
        return kMostWait;
    const auto latency = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sinkLatencySeconds));
    return std::min<Clock::duration>(latency + kMargin, kMostWait);
}

void RetiredQueues::retire(std::unique_ptr<OutputQueue> queue)
{
    if (!queue)
        return;
    if (queue->usesNullOutput()) {
        queue.reset();
        return;
    }
    const double latency = queue->sinkLatencySeconds();
    const Clock::time_point now = Clock::now();
    const Clock::time_point closeAt = now + keepFor(latency);
    const auto mixed =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, latency)));
    std::lock_guard<std::mutex> guard(m);
    quiet = std::max(quiet, now + std::min<Clock::duration>(mixed + kFadeHeard, kMostWait));
    // Kept in order of their time: a later one never holds back an earlier one.
    auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.closeAt > closeAt; });
    entries.insert(at, Entry{std::move(queue), closeAt});
    if (!worker.joinable())
        worker = std::thread([this] { run(); });
    cv.notify_all();
}

RetiredQueues::Clock::time_point RetiredQueues::quietAfter() const
{
    std::lock_guard<std::mutex> guard(m);
    return quiet;
}

int RetiredQueues::pending() const
{
    std::lock_guard<std::mutex> guard(m);
    return int(entries.size());
}

void RetiredQueues::run()
{
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
        if (entries.empty()) {
            if (quitting)
                return;
            cv.wait(lock);
            continue;
        }
        // Also when this goes: its fade is played all the same, the wait being bounded.
        const Clock::time_point due = entries.front().closeAt;
        if (Clock::now() < due) {
            cv.wait_until(lock, due);
            continue;
        }
        std::unique_ptr<OutputQueue> closing = std::move(entries.front().queue);
        entries.pop_front();
        lock.unlock();
        closing.reset(); // takes the server's lock: never under ours
        lock.lock();
    }
}
