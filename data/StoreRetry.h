#pragma once
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

// Work that the store refused because the other process held its lock, tried again until the
// store takes it. Each attempt begins its own short-wait transaction (DbTransaction(LockWaitMs)),
// so the thread never sits in the store's busy wait for it, and answers whether it is over
// (stored, or failed for good) or should be tried again. Work still waiting goes with this object.
class StoreRetry : public QObject
{
    Q_OBJECT
public:
    // How long an attempt waits for the lock, and the pause between attempts.
    static constexpr int LockWaitMs = 50;
    static constexpr int IntervalMs = 1000;

    enum class Attempt
    {
        Over,
        Again,
    };

    explicit StoreRetry(QObject* parent = nullptr);

    void add(std::function<Attempt()> work);
    int waiting() const { return int(m_work.size()); }

private:
    void tryAll();

    QTimer m_timer;
    std::vector<std::function<Attempt()>> m_work;
};
