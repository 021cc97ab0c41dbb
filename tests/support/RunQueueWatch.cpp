/*
 * Measures run-queue waits as differences between two readings of each thread's schedstat figure.
 * restart() empties the tables, notes the calling thread's own figure and takes a first sample;
 * the sampler thread repeats sample() while m_watching is set; waits() clears the flag, samples
 * once more and subtracts. Both threads run sample(), so m_lock guards the tables and the thread
 * ids.
 */
#include "support/RunQueueWatch.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <chrono>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

qint64 currentTid()
{
    return qint64(::syscall(SYS_gettid));
}

// The second figure of a thread's schedstat: nanoseconds spent runnable but not running. -1 when the
// thread is gone or the kernel keeps no such figures.
qint64 runQueueDelayNs(qint64 tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 delay = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? delay : -1;
}

} // namespace

RunQueueWatch::RunQueueWatch()
{
    m_sampler = std::thread([this] { loop(); });
}

RunQueueWatch::~RunQueueWatch()
{
    // The flag comes before the join, since loop() returns only once it sees m_stop, at the latest
    // after its current pass and 2 ms sleep.
    m_stop = true;
    m_sampler.join();
}

void RunQueueWatch::loop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_samplerTid = currentTid();
    }
    while (!m_stop) {
        if (m_watching)
            sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void RunQueueWatch::sample()
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::lock_guard<std::mutex> guard(m_lock);
    for (const QString& name : tasks) {
        const qint64 tid = name.toLongLong();
        if (tid == m_samplerTid || tid == m_ownTid)
            continue;
        const qint64 delay = runQueueDelayNs(tid);
        if (delay < 0)
            continue;
        // The baseline is stored once per stretch, so a thread first seen at 5 ms and last seen at
        // 9 ms counts 4 ms, without its earlier waits.
        if (!m_first.contains(tid))
            m_first.insert(tid, delay);
        m_last.insert(tid, delay);
    }
}

void RunQueueWatch::restart()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_first.clear();
        m_last.clear();
        m_ownTid = currentTid();
        m_ownFirst = runQueueDelayNs(m_ownTid);
    }
    // Sampled before m_watching is set, so threads already running get their baseline here and not
    // at a later sampler pass.
    sample();
    m_watching = true;
}

RunQueueWatch::Waits RunQueueWatch::waits()
{
    m_watching = false;
    sample();
    std::lock_guard<std::mutex> guard(m_lock);
    Waits w;
    const qint64 own = runQueueDelayNs(m_ownTid);
    if (own >= 0 && m_ownFirst >= 0)
        w.ownMs = (own - m_ownFirst) / 1000000;
    for (auto it = m_last.cbegin(); it != m_last.cend(); ++it)
        w.largestOtherMs = std::max(w.largestOtherMs, (it.value() - m_first.value(it.key())) / 1000000);
    return w;
}
