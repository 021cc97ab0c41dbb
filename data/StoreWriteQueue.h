#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>

// Writes that must reach the store although the other process may hold it locked, or the file
// may not be writable for a while: a recording's rows and status, the usage records. Each write
// is tried at once with a short wait for the lock; one that fails for a passing reason (busy,
// locked, read-only, I/O, disk full) waits with every later one and is tried again until it is
// written, so writes land in the order they were made and nobody sits in the store's busy wait.
// A write the store refuses for good (bad SQL, a constraint) is logged and dropped.
class StoreWriteQueue : public QObject
{
    Q_OBJECT
public:
    // The queue of the process's store (made on first use; it goes with the store).
    static StoreWriteQueue* instance();
    // Tries what is still waiting for at most ms, the store's full busy wait allowed, and returns
    // how many writes are left (logged as lost). For the end of a process; 0 when no queue exists.
    static int flushBeforeExit(int ms);
    // How long one attempt waits for a lock, and the pauses between attempts (doubling from the
    // first to the longest); tests shorten them.
    static void setTimings(int attemptMs, int firstRetryMs, int maxRetryMs);

    // Runs sql with the named values bound, now or after the writes before it. done runs on this
    // thread once the statement has run (not when it was dropped).
    void enqueue(const QString& sql, const QVariantMap& values, std::function<void()> done = {});
    // Writes made but not yet in the store.
    int pending() const { return int(m_items.size()); }

signals:
    // Every write made so far is in the store (or was dropped).
    void drained();

private:
    struct Item
    {
        QString sql;
        QVariantMap values;
        std::function<void()> done;
        bool deferred = false; // failed once already (logged then, not at every attempt)
    };
    enum class Outcome
    {
        Written,
        Retry,
        Dropped,
    };

    explicit StoreWriteQueue(QObject* parent);
    Outcome attempt(Item& item, int busyMs);
    // Runs the waiting writes in order until one has to wait.
    void runPending();
    int flushFor(int ms);

    std::deque<Item> m_items;
    QTimer m_retry;
    int m_retryMs = 0;
    bool m_running = false;
};
