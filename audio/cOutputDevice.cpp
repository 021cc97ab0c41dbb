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
    }
    if (old && old != receiver)
        QCoreApplication::removePostedEvents(old, SpectrumChangedEvent::EventType);
}

void cOutputDevice::postSpectrum(const QList<int>& levels)
{
    QMutexLocker locker(&spectrumLock);
    if (QObject* receiver = spectrumReceiver.load())
        QCoreApplication::postEvent(receiver, new SpectrumChangedEvent(levels), Qt::NormalEventPriority);
}
