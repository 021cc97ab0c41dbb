#pragma once

#include <QString>

// What this thread has learnt about the other process's write lock. A write transaction that
// waits the store's busy time out and stays locked starts a busy spell as long as that wait:
// the user is told once, and a transaction begun within the spell tries the lock once instead
// of waiting that long again. So an action on a busy store (a delete, closing the window)
// costs one busy wait, not one per step. A transaction that gets the lock ends the spell.
class StoreBusy
{
public:
    // The wait for the next write transaction's lock: the store's busy time, or none within
    // a busy spell.
    static int lockWaitMs();
    // The lock stayed with the other process.
    static void met();
    // The lock was taken: the store is free again.
    static void ended();
    // Whether a busy spell lasts.
    static bool now();
    // What the user reads.
    static QString text();
};
