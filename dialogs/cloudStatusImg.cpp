/*
 * Composes the cloud fill level into an off-screen image, which paintEvent merely copies.
 * OnValueChanged clamps the amounts and keeps used and quota as the slider's value and range;
 * createOutput converts them to pixel widths and stacks the bar images. The composition depends on
 * the scaled images and on m_barWidth and m_barHeight, so a resize renews those before it
 * recomposes.
 */
#include "dialogs/cloudStatusImg.h"

#include "base/PlayerMainBase.h"
#include "data/ImageManager.h"

#include <QPainter>

namespace {
// The height follows the image's aspect ratio. A null image, or a width below 1, returns the image
// unscaled.
QImage bar(const QString& name, int width)
{
    const QImage image = ImageManager::instance()->getResourceImage(name, true);
    if (image.isNull() || width < 1)
        return image;
    return image.scaledToWidth(width, Qt::SmoothTransformation);
}
}

cloudStatusImg::cloudStatusImg(QWidget* parent, Qt::Orientation orientation)
    : QSlider(orientation, parent)
{
    onThemeChanged();
    m_online = false;
    // Measured after onThemeChanged, which has just loaded the image.
    m_barWidth = m_empty.width();
    m_barHeight = m_empty.height();
    m_bubble = ImageManager::instance()
                   ->getResourceImage(QStringLiteral(":/Images/Bubble/Fehler-bei-Aufnahme-512px.png"), false)
                   .scaledToHeight(PlayerMainBase::scaleToSystem(15) + 2, Qt::SmoothTransformation);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setEnabled(false);
    setAccessibleName(tr("Funkwolke Fuellstand"));
    createOutput();
}

const QImage& cloudStatusImg::layer(Layer which) const
{
    switch (which) {
    case Full:
        return m_full;
    case Planned:
        return m_plannedImg;
    case Overflow:
        return m_overflowImg;
    default:
        return m_empty;
    }
}

QSize cloudStatusImg::sizeHint() const
{
    return QSize(m_overflowImg.width(), m_barHeight);
}

// Replaces the four layers at the current width. The stored measures and the composed image stay
// as they are; the constructor and resizeEvent renew them after this call.
void cloudStatusImg::onThemeChanged()
{
    const int w = width();
    m_empty = bar(QStringLiteral(":/Images/icons/Dark-cloud-bar-Empty.png"), w);
    m_full = bar(QStringLiteral(":/Images/icons/Dark-cloud-bar-Full.png"), w);
    m_plannedImg = bar(QStringLiteral(":/Images/icons/Dark-cloud-bar-Planned.png"), w);
    m_overflowImg = bar(QStringLiteral(":/Images/icons/Dark-cloud-bar-Overflow.png"), w);
}

// Fits used plus planned into the quota and notes whether something was cut. Used 80, planned 30,
// quota 100: planned shrinks to 20 and m_overflow is set. Used 120 is cut to 100, which leaves 0
// for planned. With a quota below 1 the range and value keep their earlier numbers, which
// createOutput does not read while offline.
void cloudStatusImg::OnValueChanged(int akt_time, int planned_time, int max_time)
{
    m_overflow = false;
    m_planned = planned_time;
    if (max_time < 1) {
        m_online = false;
    } else {
        m_online = true;
        // The range comes before the value, because a slider clips its value to the range it has
        // at that moment.
        setRange(0, max_time);
        if (akt_time > max_time) {
            m_overflow = true;
            akt_time = max_time;
        }
        if (akt_time + m_planned > max_time) {
            m_planned = max_time - akt_time;
            m_overflow = true;
        }
        setValue(akt_time);
    }
    createOutput();
}

void cloudStatusImg::createOutput()
{
    // A new QImage has undefined pixels, hence the transparent fill before painting.
    m_output = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_output.fill(Qt::transparent);
    QPainter p(&m_output);
    if (m_online) {
        // The overflow layer goes in first, so it shows where the layers painted after it let it
        // through.
        if (m_overflow)
            p.drawImage(0, 0, m_overflowImg);
        p.drawImage(0, 0, m_empty);
        const int range = maximum() > 0 ? maximum() : 1;
        // 64-bit: seconds times pixels may pass the int range.
        const int planned = int(qint64(m_barWidth) * (value() + m_planned) / range);
        if (planned > 0)
            p.drawImage(QPoint(0, 0), m_plannedImg, QRect(0, 0, planned, m_barHeight));
        // Painted over the planned strip, so just the part beyond the used share stays visible as
        // planned. Width 200, range 100, value 60, planned 20: planned covers 160 pixels, full
        // covers 120, and 120 to 160 remains.
        const int full = int(qint64(m_barWidth) * value() / range);
        if (full > 0)
            p.drawImage(QPoint(0, 0), m_full, QRect(0, 0, full, m_barHeight));
    } else {
        p.drawImage((width() - m_bubble.width()) / 2, 0, m_bubble);
    }
}

void cloudStatusImg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_output);
}

void cloudStatusImg::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    onThemeChanged();
    m_barWidth = m_empty.width();
    m_barHeight = m_empty.height();
    setMinimumHeight(m_barHeight);
    createOutput();
}
