/*
 * Passes band levels from the posting thread to one receiver, either as one event per post or
 * merged into held levels that the receiver collects. Posts go out as events until
 * takeHeldSpectrum is called with keepHolding; from then on they are merged. One mutex covers the
 * receiver and the held state, so both change together.
 */
#include "audio/cOutputDevice.h"
#include "audio/SpectrumChangedEvent.h"

#include <QCoreApplication>
#include <QMutexLocker>

cOutputDevice::cOutputDevice(QObject* parent)
    : QObject(parent)
{ }

cOutputDevice::~cOutputDevice() = default;

void cOutputDevice::setSpectrumReceiver(QObject* receiver)
{
    QObject* old = nullptr;
    {
        QMutexLocker locker(&spectrumLock);
        old = spectrumReceiver.exchange(receiver);
        if (old != receiver) {
            spectrumHeld = false;
            spectrumPending = false;
            heldLevels.clear();
        }
    }
    // Posting happens under the lock, so after the swap no further event can be queued for the old
    // receiver and this removal is final.
    if (old && old != receiver)
        QCoreApplication::removePostedEvents(old, SpectrumChangedEvent::EventType);
}

void cOutputDevice::postSpectrum(const QList<int>& levels)
{
    QMutexLocker locker(&spectrumLock);
    QObject* receiver = spectrumReceiver.load();
    if (!receiver)
        return;
    if (!spectrumHeld) {
        QCoreApplication::postEvent(receiver, new SpectrumChangedEvent(levels), Qt::NormalEventPriority);
        return;
    }
    // Held 10, 40 and new 30, 20, 5 give 30, 40, 5.
    for (int i = 0; i < levels.size(); ++i) {
        if (i < heldLevels.size())
            heldLevels[i] = qMax(heldLevels.at(i), levels.at(i));
        else
            heldLevels.append(levels.at(i));
    }
    spectrumPending = true;
}

bool cOutputDevice::takeHeldSpectrum(QObject* receiver, QList<int>& levels, bool keepHolding)
{
    QMutexLocker locker(&spectrumLock);
    if (spectrumReceiver.load() != receiver) {
        levels.clear();
        return false;
    }
    const bool pending = spectrumPending;
    levels = pending ? heldLevels : QList<int>();
    heldLevels.clear();
    spectrumPending = false;
    spectrumHeld = keepHolding && receiver;
    return pending;
}
