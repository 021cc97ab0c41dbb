/*
 * Paints the source over a blurred, coloured copy of its own shape. draw() fetches the pixels,
 * lets shadowOf() build a new shadow when they differ from the kept ones, then draws the shadow
 * and the source on top.
 */
#include "ui/ShadowEffect.h"

#include <QPainter>

// Qt Widgets' own blur, the one its drop shadow uses (exported, not in a public header).
Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);

ShadowEffect::ShadowEffect(QObject* parent)
    : QGraphicsEffect(parent)
{ }

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const
{
    // Source and shadow must both fit: 100 by 20 at (0, 0) with offset 2 and radius 9 gives 118 by
    // 38 at (-7, -7).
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
    // SourceIn scales the colour by the blurred alpha, so the fill leaves empty surroundings
    // empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(blurred.rect(), colour);
    p.end();
    return blurred;
}

void ShadowEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull())
        return;
    const QImage source = pixmap.toImage();
    // Offset, radius and colour have no setters, so the source alone decides whether the kept
    // shadow still fits.
    if (m_shadow.isNull() || source != m_source) {
        m_source = source;
        m_shadow = shadowOf(source, m_offset, m_radius, m_colour);
        ++m_blurs;
    }
    // Pixmap and offset are in device coordinates already; the painter's transform would move them
    // a second time.
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, m_shadow);
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(restore);
}
