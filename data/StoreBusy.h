#pragma once

#include <QString>

// What this thread has learnt about the other process's write lock. A write transaction that
// waits the store's busy time out and stays locked starts a busy spell as long as that wait:
// a transaction begun within the spell tries the lock once instead of waiting that long again.
// So an action on a busy store (a delete, closing the window) costs one busy wait, not one per
// step. A transaction that gets the lock ends the spell. Every action the store refused tells
// the user, once: everything that runs until this thread's event loop takes over again is one
// action, so each later click within the spell is told again.
class StoreBusy
{
public:
    // The wait for the next write transaction's lock: the store's busy time, or none within
    // a busy spell.
    static int lockWaitMs();
    // The lock stayed with the other process: the spell starts (or goes on) and the action is
    // told, unless it was told already.
    static void met();
    // The lock was taken: the store is free again.
    static void ended();
    // Tells the user that the store is busy (a write that waits for it says so too).
    static void tell();
    // The same, unless this action was told already: several writes of one action that wait
    // (the window's settings as it closes) are told once.
    static void tellOnce();
    // Whether a busy spell lasts.
    static bool now();
    // What the user reads.
    static QString text();
};
