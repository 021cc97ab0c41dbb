#include "kit/FocusFrame.h"

#include "base/Globals.h"
#include "base/PlayerMainBase.h"

#include <QFocusEvent>
#include <QPainter>

bool FocusFrame::follow(const QEvent* event)
{
    bool shown = m_shown;
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Another window's turn and back leaves the look as it was.
        const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason)
            shown = event->type() == QEvent::FocusIn && reason != Qt::MouseFocusReason;
        break;
    }
    case QEvent::KeyPress:
        shown = true;
        break;
    default:
        break;
    }
    if (shown == m_shown)
        return false;
    m_shown = shown;
    return true;
}

int FocusFrame::width()
{
    return qMax(1, PlayerMainBase::scaleToSystem(2));
}

void FocusFrame::paint(QPainter& painter, const QRect& rect)
{
    const int w = width();
    const qreal half = w / 2.0;
    const QRectF inside = QRectF(rect).adjusted(half, half, -half, -half);
    if (inside.width() <= 0 || inside.height() <= 0)
        return;
    const qreal radius = PlayerMainBase::scaleToSystem(4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(schriftSelect, w));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inside, radius, radius);
    painter.restore();
}
