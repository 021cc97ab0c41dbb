#pragma once
#include <QDateTime>

// The one source of "now" for scheduling and records; tests can set it.
class Clock
{
public:
    static QDateTime now();
    // Makes now() return this time plus the real time passed since the call; an invalid time restores the system clock.
    static void setNow(const QDateTime& fixed);
    // Makes now() return exactly this time until changed again.
    static void freezeAt(const QDateTime& fixed);

    // Milliseconds on a clock that only goes forward, at real speed, whatever the wall clock
    // does (set by hand, synced late after a boot). Its origin is the process's first call.
    static qint64 steadyMs();
    // Moves that clock on, as if so much time had passed (tests).
    static void advanceSteady(qint64 ms);
};
