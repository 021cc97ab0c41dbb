/*
 * Paints an image from the top left corner, reports mouse presses, and steps a frame counter that
 * either loops or stops at its end.
 */
#include "kit/animPicture.h"

#include <QPainter>

animPicture::animPicture(QWidget* parent)
    : QWidget(parent)
{
    // The timer is a member and a child at once; members are destroyed before the QWidget base
    // deletes its children, so it is not deleted twice.
    frameTimer.setParent(this);
}

void animPicture::SetImage(QImage img)
{
    image = img;
    frameCount = 1;
    const QSize size(image.width() / frameCount, image.height());
    setMinimumSize(size);
    resize(size);
    update();
}

void animPicture::setHandCursor()
{
    setCursor(Qt::PointingHandCursor);
}

void animPicture::onTimer()
{
    const int old = currentFrame;
    ++currentFrame;
    // With three frames, index 2 is the last: a one-shot run stops and stays there, otherwise the
    // next index is 0.
    if (old >= frameCount - 1) {
        if (oneShot) {
            frameTimer.stop();
            currentFrame = old;
        } else {
            currentFrame = 0;
        }
    }
    update();
}

void animPicture::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QWidget::mousePressEvent(event);
}

void animPicture::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image);
    }
    QWidget::paintEvent(event);
}
