/*
 * Tracks open popups through weak pointers and broadcasts close and zoom requests to them as
 * signals.
 */
#include "kit/PopupRegistry.h"

#include <QTimer>

PopupRegistry* PopupRegistry::instance()
{
    // Never deleted, so popups destroyed during shutdown can still reach it.
    static PopupRegistry* registry = new PopupRegistry;
    return registry;
}

void PopupRegistry::add(QWidget* popup)
{
    if (popup && !m_popups.contains(popup))
        m_popups.append(popup);
}

void PopupRegistry::remove(QWidget* popup)
{
    m_popups.removeAll(popup);
    // Also clears out entries whose widget was destroyed without being removed.
    m_popups.removeAll(nullptr);
}

QList<QWidget*> PopupRegistry::popups() const
{
    QList<QWidget*> alive;
    for (const QPointer<QWidget>& p : m_popups)
        if (p)
            alive.append(p);
    return alive;
}

void PopupRegistry::closeAll()
{
    emit closePopUps();
}

void PopupRegistry::followZoom()
{
    if (m_followPending)
        return;
    m_followPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a zoom change made by a receiver schedules another round.
        m_followPending = false;
        emit zoomChanged();
    });
}
