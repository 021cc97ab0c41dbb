#pragma once

// BEGIN IMMEDIATE ... COMMIT on the default connection around a read-then-write sequence,
// so that the window and the recorder never interleave the steps. Every guard must be
// committed explicitly: one left without commit() (an early return, an exception) rolls its
// work back. A guard inside another is a savepoint: rolling it back undoes only its own part,
// and nothing is stored before the outermost guard commits.
// A guard that is not active() holds nothing: its caller gives up and runs none of its
// statements (each would stand alone, half the work stored, and wait the busy time again).
class DbTransaction
{
public:
    // Waits the store's busy time for the other process's lock, once an action: after one
    // busy wait the action's later guards try once (StoreBusy), and the user is told.
    DbTransaction();
    // Waits at most busyMs for the other process's lock, and as long for every lock until the
    // guard ends (then the store's own busy wait holds again): for work that would rather come
    // back later than hold its thread. A BEGIN that stays busy is not logged nor told; the caller
    // sees active() false and decides when to try again. Inside another guard it is a plain
    // savepoint.
    explicit DbTransaction(int busyMs);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Whether the write lock is held (false when the file is not open, the other process kept
    // the lock, or the outer guard is not active).
    bool active() const { return m_active; }
    // Whether it is not active because the other process kept the lock.
    bool busy() const { return m_busy; }
    // True only when the guard's work is stored (or, inside another guard, kept for its
    // commit). False when it was never active, or when the COMMIT failed (the transaction is
    // then rolled back).
    bool commit();
    void rollback();

private:
    void begin(bool expectBusy);
    void endShortWait();

    int m_level = 0;
    bool m_shortWait = false;
    bool m_active = false;
    bool m_busy = false;
    bool m_done = false;
    bool m_committed = false;
};
