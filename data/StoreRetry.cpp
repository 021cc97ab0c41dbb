#include "data/StoreRetry.h"

StoreRetry::StoreRetry(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StoreRetry::tryAll);
}

void StoreRetry::add(std::function<Attempt()> work)
{
    m_work.push_back(std::move(work));
    m_timer.start();
}

void StoreRetry::tryAll()
{
    // An attempt may add work: only what waited before this pass is tried now.
    std::vector<std::function<Attempt()>> due;
    due.swap(m_work);
    for (auto& work : due) {
        if (work() == Attempt::Again)
            m_work.push_back(std::move(work));
    }
    if (m_work.empty())
        m_timer.stop();
}
