/*
 * Watches the events of a widget, its top-level widget and the native window behind it, and
 * reports when the widget becomes worth drawing or stops being so. A relevant event leads to
 * reevaluate(), which first moves the filters to the current window, then compares the new answer
 * with the last one and signals only a change.
 */
#include "kit/VisibilityWatch.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

VisibilityWatch::VisibilityWatch(QWidget* widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    follow();
}

void VisibilityWatch::follow()
{
    QWidget* top = m_widget->window();
    if (top != m_top) {
        // The widget's own filter, set in the constructor, must stay even when the widget stops
        // being its own top level.
        if (m_top && m_top != m_widget)
            m_top->removeEventFilter(this);
        m_top = top;
        if (top != m_widget)
            top->installEventFilter(this);
    }
    QWindow* window = top->windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }
}

bool VisibilityWatch::seen() const
{
    if (!m_widget->isVisible() || !m_top || m_top->isMinimized())
        return false;
    return !m_window || m_window->isExposed();
}

void VisibilityWatch::reevaluate()
{
    follow();
    const bool now = seen();
    // Once true this stays true: hidden and never seen counts as drawable, hidden after having
    // been seen does not.
    m_shownOnce = m_shownOnce || now;
    const bool drawable = now || !m_shownOnce;
    if (drawable == m_drawable)
        return;
    m_drawable = drawable;
    emit drawableChanged(drawable);
}

bool VisibilityWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
        reevaluate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
