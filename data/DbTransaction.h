#pragma once

// BEGIN IMMEDIATE ... COMMIT on the default connection around a read-then-write sequence,
// so that the window and the recorder never interleave the steps. Nests: only the
// outermost guard begins and ends the transaction. Without commit() the destructor
// commits as well (a failed statement is ignored as everywhere in the store); call
// rollback() to undo.
class DbTransaction
{
public:
    DbTransaction();
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Whether the write lock is held (false when the file is not open or stayed busy).
    bool active() const { return m_active; }
    // False only when the outer COMMIT failed (the transaction is then rolled back).
    bool commit();
    void rollback();

private:
    bool m_outer = false;
    bool m_active = false;
    bool m_done = false;
};
