/*
 * Plays a looped strip of pictures in a rounded box while something is busy. The constructor loads
 * and scales the pictures and leaves the widget hidden; start() places and shows it and runs the
 * timer, whose ticks call rotate() to advance the counter and request a repaint, until stop()
 * hides it again. The counter wraps at the number of lines, which a caller may change, while
 * frameIndex() keeps the picture index inside the list.
 */
#include "kit/WaitingSpinnerWidget.h"

#include "base/Globals.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kSpinnerFrameMs = 100;

// Ten frames from seven pictures: the fifth is held four ticks.
const char* const kFramePaths[] = {
    ":/Images/Spinner/Spinner-Frame0.png", ":/Images/Spinner/Spinner-Frame1.png", ":/Images/Spinner/Spinner-Frame2.png",
    ":/Images/Spinner/Spinner-Frame3.png", ":/Images/Spinner/Spinner-Frame4.png", ":/Images/Spinner/Spinner-Frame4.png",
    ":/Images/Spinner/Spinner-Frame4.png", ":/Images/Spinner/Spinner-Frame4.png", ":/Images/Spinner/Spinner-Frame5.png",
    ":/Images/Spinner/Spinner-Frame6.png",
};
}

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centerOnParent, bool disableParentWhenSpinning,
                                           int size)
    : QWidget(parent)
    , m_color(schriftSelect)
    , m_lineLength(size)
    , m_innerRadius(size / 3)
    , m_margin(size * 20 / 30)
    , m_timer(new QTimer(this))
    , m_centerOnParent(centerOnParent)
    , m_disableParentWhenSpinning(disableParentWhenSpinning)
{
    // With size 30 the inner radius is 10, so frames are (10 + 30) * 2 = 80 wide; the margin of 20
    // makes the box 100, leaving 10 on either side of a frame.
    const int frameWidth = (size / 3 + size) * 2;
    for (const char* path : kFramePaths) {
        QPixmap frame(QString::fromLatin1(path));
        if (!frame.isNull() && frameWidth > 0)
            frame = frame.scaledToWidth(frameWidth, Qt::SmoothTransformation);
        // A picture that failed to load is still appended, so the list has one entry per path and
        // at() gets a valid index.
        m_frames.append(frame);
    }
    connect(m_timer, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    updateSize();
    updateTimer();
    hide();
}

void WaitingSpinnerWidget::updateSize()
{
    const int d = (m_lineLength + m_innerRadius) * 2 + m_margin;
    setFixedSize(d, d);
}

void WaitingSpinnerWidget::updateTimer()
{
    m_timer->setInterval(kSpinnerFrameMs);
}

void WaitingSpinnerWidget::updatePosition()
{
    if (parentWidget() && m_centerOnParent)
        move(parentWidget()->width() / 2 - width() / 2, parentWidget()->height() / 2 - height() / 2);
}

void WaitingSpinnerWidget::start()
{
    updatePosition();
    m_isSpinning = true;
    show();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(false);
    // A second start() while running leaves the animation where it is instead of jumping back to
    // the first frame.
    if (!m_timer->isActive()) {
        m_timer->start();
        m_currentCounter = 0;
    }
}

void WaitingSpinnerWidget::stop()
{
    m_isSpinning = false;
    hide();
    if (parentWidget() && m_disableParentWhenSpinning)
        parentWidget()->setEnabled(true);
    if (m_timer->isActive()) {
        m_timer->stop();
        m_currentCounter = 0;
    }
}

void WaitingSpinnerWidget::rotate()
{
    ++m_currentCounter;
    if (m_currentCounter >= m_numberOfLines)
        m_currentCounter = 0;
    update();
}

// With 12 lines, counts 10 and 11 both show the last picture, index 9.
int WaitingSpinnerWidget::frameIndex() const
{
    // Whatever the number of lines, only the ten pictures exist.
    return qBound(0, m_currentCounter, m_frames.size() - 1);
}

QRect WaitingSpinnerWidget::frameRect() const
{
    const QPixmap& frame = m_frames.at(frameIndex());
    return QRect(QPoint(m_margin / 2, m_margin / 2), frame.size());
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*)
{
    // Centred again on each paint, so the box catches up after the parent has changed size.
    updatePosition();
    QPainter painter(this);
    const QRectF box(1.0, 1.0, width() - 2, height() - 2);
    {
        QPainterPath clip;
        clip.addRoundedRect(box, 8.0, 8.0);
        // The clip is there to round the background's corners; restoring the painter keeps it off
        // the picture and the outline.
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(rect(), background);
        painter.restore();
    }
    if (m_currentCounter >= m_numberOfLines)
        m_currentCounter = 0;
    painter.drawPixmap(m_margin / 2, m_margin / 2, m_frames.at(frameIndex()));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(schriftSelect, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 8.0, 8.0);
}

void WaitingSpinnerWidget::setColor(QColor color)
{
    m_color = color;
}

void WaitingSpinnerWidget::setNumberOfLines(int lines)
{
    // Zero or negative counts become 1, which holds the counter at 0. The counter starts over so
    // that an old value cannot lie beyond a smaller limit.
    m_numberOfLines = qMax(1, lines);
    m_currentCounter = 0;
    updateTimer();
}

void WaitingSpinnerWidget::setLineLength(int length)
{
    m_lineLength = length;
    updateSize();
}

void WaitingSpinnerWidget::setLineWidth(int width)
{
    m_lineWidth = width;
    updateSize();
}

void WaitingSpinnerWidget::setInnerRadius(int radius)
{
    m_innerRadius = radius;
    updateSize();
}

// Counts the steps from current forward to primary round the circle: current 8 and primary 2 of 10
// give -6, then 4.
int WaitingSpinnerWidget::lineCountDistanceFromPrimary(int current, int primary, int totalNrOfLines)
{
    int distance = primary - current;
    if (distance < 0)
        distance += totalNrOfLines;
    return distance;
}

QColor WaitingSpinnerWidget::currentLineColor(int countDistance, int totalNrOfLines, double trailFadePerc,
                                              double minOpacity, QColor color)
{
    if (countDistance == 0)
        return color;
    const double minAlphaF = minOpacity / 100.0;
    // For 10 lines and a 50 percent trail the threshold is ceil(4.5) = 5, so distances over 5 get
    // the minimum opacity.
    const int distanceThreshold = static_cast<int>(std::ceil((totalNrOfLines - 1) * trailFadePerc / 100.0));
    if (countDistance > distanceThreshold) {
        color.setAlphaF(qBound(0.0, minAlphaF, 1.0));
    } else {
        const double alphaDiff = color.alphaF() - minAlphaF;
        // The extra 1 keeps the last trail line a step above the minimum: fading from alpha 1
        // towards 0 with threshold 5, each step is 1/6 and distance 5 still has 1/6.
        const double gradient = alphaDiff / static_cast<double>(distanceThreshold + 1);
        color.setAlphaF(qBound(0.0, color.alphaF() - gradient * countDistance, 1.0));
    }
    return color;
}
