#pragma once

// BEGIN IMMEDIATE ... COMMIT on the default connection around a read-then-write sequence,
// so that the window and the recorder never interleave the steps. Every guard must be
// committed explicitly: one left without commit() (an early return, an exception) rolls its
// work back. A guard inside another is a savepoint: rolling it back undoes only its own part,
// and nothing is stored before the outermost guard commits.
class DbTransaction
{
public:
    DbTransaction();
    // Waits at most busyMs for the other process's lock, and as long for every lock until the
    // guard ends (then the store's own busy wait holds again): for work that would rather come
    // back later than hold its thread. A BEGIN that stays busy is not logged; the caller sees
    // active() false and decides when to try again. Inside another guard it is a plain savepoint.
    explicit DbTransaction(int busyMs);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Whether the write lock is held (false when the file is not open or stayed busy).
    bool active() const { return m_active; }
    // False only when the COMMIT failed (the transaction is then rolled back). Without the
    // lock each statement stood alone, and commit() has nothing to do.
    bool commit();
    void rollback();

private:
    void endShortWait();

    int m_level = 0;
    bool m_shortWait = false;
    bool m_active = false;
    bool m_done = false;
    bool m_committed = false;
};
