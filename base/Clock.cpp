/*
 * Derives now() from a settable base time and steadyMs() from a separate monotonic timer, with one
 * mutex guarding the state of both.
 */
#include "base/Clock.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {
QMutex gMutex;
QDateTime gBase;
QElapsedTimer gSince;
bool gFrozen = false;
QElapsedTimer gSteady;
qint64 gSteadyOffset = 0;
}

QDateTime Clock::now()
{
    QMutexLocker lock(&gMutex);
    // Tested before gFrozen, so freezeAt() with an invalid time also returns to the system clock.
    if (!gBase.isValid())
        return QDateTime::currentDateTime();
    if (gFrozen)
        return gBase;
    return gBase.addMSecs(gSince.elapsed());
}

void Clock::setNow(const QDateTime& fixed)
{
    QMutexLocker lock(&gMutex);
    gBase = fixed;
    gFrozen = false;
    gSince.start();
}

void Clock::freezeAt(const QDateTime& fixed)
{
    QMutexLocker lock(&gMutex);
    gBase = fixed;
    gFrozen = true;
}

qint64 Clock::steadyMs()
{
    QMutexLocker lock(&gMutex);
    if (!gSteady.isValid())
        gSteady.start();
    return gSteady.elapsed() + gSteadyOffset;
}

void Clock::advanceSteady(qint64 ms)
{
    QMutexLocker lock(&gMutex);
    // A negative step counts as 0, so steadyMs() never runs backwards.
    gSteadyOffset += qMax<qint64>(0, ms);
}
