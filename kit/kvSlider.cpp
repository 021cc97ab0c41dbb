/*
 * Turns pointer events on a horizontal slider into signals from which an owner can run a tooltip.
 * Entering starts a single-shot timer, and its timeout signals only if the pointer is still over
 * the slider, so a quick pass triggers nothing.
 */
#include "kit/kvSlider.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kTippDelayMs = 150;
}

kvSlider::kvSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    m_tippTimer.setSingleShot(true);
    m_tippTimer.setInterval(kTippDelayMs);
    connect(&m_tippTimer, &QTimer::timeout, this, [this] {
        if (underMouse())
            emit showTipp();
    });
}

void kvSlider::mouseMoveEvent(QMouseEvent* event)
{
    QSlider::mouseMoveEvent(event);
    const QPoint pos = event->localPos().toPoint();
    emit mouseMoved(parentWidget() ? mapToParent(pos) : pos);
}

void kvSlider::enterEvent(QEvent* event)
{
    QSlider::enterEvent(event);
    m_tippTimer.start();
}

void kvSlider::leaveEvent(QEvent* event)
{
    QSlider::leaveEvent(event);
    emit moveLeave();
}

bool kvSlider::event(QEvent* event)
{
    if (m_focusFrame.follow(event))
        update();
    return QSlider::event(event);
}

void kvSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (!showsFocus())
        return;
    QPainter painter(this);
    // Painted after the base class, so the frame lies on top of the groove and handle.
    FocusFrame::paint(painter, rect());
}
