/*
 * Keeps a composed picture in m_display so that paintEvent() only has to copy it and add the focus
 * frame. A resize or theme change reloads both source pictures at the widget's size; this, like
 * each value change, then composes m_display again.
 */
#include "kit/volumeSlider.h"

#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"

#include <QPainter>

namespace {
// Stretches the picture to exactly the given size, so that the empty and full ones match pixel for
// pixel. A missing picture or a size without area gives a null image, which onValueChanged()
// checks for.
QImage load(const char* path, QSize size)
{
    const QImage image = ImageManager::instance()->getResourceImage(QString::fromLatin1(path), false);
    if (image.isNull() || size.isEmpty())
        return QImage();
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
}

volumeSlider::volumeSlider(QWidget* parent)
    : QSlider(Qt::Vertical, parent)
{
    init();
}

volumeSlider::volumeSlider(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    init();
}

void volumeSlider::init()
{
    onThemeChanged();
    connect(this, &QAbstractSlider::valueChanged, this, &volumeSlider::onValueChanged);
    setMaximumWidth(PlayerMainBase::scaleToSystem(20));
}

void volumeSlider::onThemeChanged()
{
    m_empty = load(":/Images/icons/Volume-Empty.png", size());
    m_full = load(":/Images/icons/Volume-Full.png", size());
    onValueChanged();
}

void volumeSlider::onValueChanged()
{
    // Starting from the empty picture wipes the previous level. QImage shares its data until
    // written to, so painting on m_display leaves m_empty unchanged.
    m_display = m_empty;
    // A slider without a range shows the empty picture (no division by zero).
    if (maximum() == 0 || m_full.isNull() || m_display.isNull())
        return;
    // The level is measured from 0, not from minimum(). For value 30, maximum 50 and a height of
    // 200, percent is 60, lit 120 and y 80: rows 80 to 199 come from the full picture.
    const int percent = qBound(0, value() * 100 / maximum(), 100);
    const int h = m_full.height();
    const int lit = h * percent / 100;
    const int y = h - lit;
    QPainter p(&m_display);
    if (y == 0)
        p.drawImage(0, 0, m_full);
    else if (lit > 0)
        p.drawImage(QPoint(0, y), m_full, QRect(0, y, m_full.width(), lit));
}

void volumeSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_display);
    if (showsFocus())
        FocusFrame::paint(p, rect());
}

bool volumeSlider::event(QEvent* event)
{
    if (m_focusFrame.follow(event))
        update();
    return QSlider::event(event);
}

void volumeSlider::resizeEvent(QResizeEvent*)
{
    onThemeChanged();
}
