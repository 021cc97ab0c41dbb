#include "kit/ShadowEffect.h"

#include <QEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QWidget>

// Qt Widgets' own blur, the one its drop shadow uses (exported, not in a public header).
Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);

ShadowEffect::ShadowEffect(QObject* parent)
    : QGraphicsEffect(parent)
    , m_shaded(qobject_cast<QWidget*>(parent))
{
    if (m_shaded)
        m_shaded->installEventFilter(this);
}

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.united(rect.translated(m_offset).adjusted(-m_radius, -m_radius, m_radius, m_radius));
}

QImage ShadowEffect::shadowOf(const QImage& source, const QPointF& offset, qreal radius, const QColor& colour)
{
    QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(source.devicePixelRatioF());
    moved.fill(0);
    QPainter p(&moved);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(offset, source);
    p.end();

    QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatioF());
    blurred.fill(0);
    p.begin(&blurred);
    qt_blurImage(&p, moved, radius, false, true);
    p.end();

    p.begin(&blurred);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(blurred.rect(), colour);
    p.end();
    return blurred;
}

// Qt keeps the pixmap it rendered for an effect in its pixmap cache and drops it as soon as the
// widget (or a child) is marked for repainting. The kept copy shares that pixmap; once it is the
// only owner left, the widget has changed. Changes while the widget is hidden mark nothing, so
// the copy is trusted only while the widget stayed visible.
bool ShadowEffect::keptStillValid(QPainter* painter, const QRectF& deviceRect) const
{
    const QPaintDevice* device = painter->device();
    return m_keptValid && m_shaded && m_shaded->isVisible() && !m_kept.isNull() && !m_kept.isDetached() && device
           && deviceRect == m_keptRect && QSize(device->width(), device->height()) == m_keptDevice
           && device->devicePixelRatioF() == m_keptRatio;
}

void ShadowEffect::draw(QPainter* painter)
{
    const QRectF deviceRect = sourceBoundingRect(Qt::DeviceCoordinates);
    if (!keptStillValid(painter, deviceRect)) {
        m_kept = QPixmap();
        QPoint offset;
        const QPixmap pixmap =
            sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        ++m_renders;
        if (pixmap.isNull()) {
            m_keptValid = false;
            return;
        }
        const QImage source = pixmap.toImage();
        if (m_shadow.isNull() || source != m_source) {
            m_source = source;
            m_shadow = shadowOf(source, m_offset, m_radius, m_colour);
            ++m_blurs;
        }
        const QPaintDevice* device = painter->device();
        m_kept = pixmap;
        m_keptOffset = offset;
        m_keptRect = deviceRect;
        m_keptDevice = device ? QSize(device->width(), device->height()) : QSize();
        m_keptRatio = device ? device->devicePixelRatioF() : 0;
        m_keptValid = true;
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(m_keptOffset, m_shadow);
    painter->drawPixmap(m_keptOffset, m_kept);
    painter->setWorldTransform(restore);
}

void ShadowEffect::sourceChanged(ChangeFlags flags)
{
    Q_UNUSED(flags)
    m_keptValid = false;
}

bool ShadowEffect::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        m_keptValid = false;
        break;
    default:
        break;
    }
    return QGraphicsEffect::eventFilter(watched, event);
}
