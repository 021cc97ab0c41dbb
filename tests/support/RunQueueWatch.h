#pragma once
#include <QHash>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>

// How long this process's threads waited for a core (the kernel's run-queue delay of each thread,
// /proc/self/task/*/schedstat). A thread of its own samples every 2 ms while a call is timed, so a
// thread that ends meanwhile (a player thread being joined) still counts up to its last sample. Lets
// a latency guard tell a call that waited on something from a call the machine's load kept from a core.
class RunQueueWatch
{
public:
    RunQueueWatch();
    ~RunQueueWatch();
    RunQueueWatch(const RunQueueWatch&) = delete;
    RunQueueWatch& operator=(const RunQueueWatch&) = delete;

    struct Waits
    {
        qint64 ownMs = 0;          // the thread that called restart() and waits()
        qint64 largestOtherMs = 0; // the other thread of this process that waited longest
    };
    // From now on; called on the thread whose calls are timed.
    void restart();
    Waits waits();

private:
    void sample();
    void loop();

    std::mutex m_lock;
    QHash<qint64, qint64> m_first; // thread id -> run-queue delay (ns) when first seen
    QHash<qint64, qint64> m_last;
    qint64 m_ownTid = 0;
    qint64 m_ownFirst = 0;
    qint64 m_samplerTid = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_watching{false}; // between restart() and waits() only
    std::thread m_sampler;
};
