#pragma once
#include <QColor>
#include <QGraphicsEffect>
#include <QImage>

// A drop shadow that looks like QGraphicsDropShadowEffect's but blurs only when what it shades
// changed: Qt's own effect blurs again on every paint, so a label over the animated spectrum
// was blurred ten times a second.
class ShadowEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    explicit ShadowEffect(QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;
    int blurCount() const { return m_blurs; }

    // The shadow of `source` (moved by `offset`, blurred, in `colour`), as Qt's drop shadow makes it.
    static QImage shadowOf(const QImage& source, const QPointF& offset, qreal radius, const QColor& colour);

protected:
    void draw(QPainter* painter) override;

private:
    QPointF m_offset{2.0, 2.0};
    qreal m_radius = 9.0;
    QColor m_colour{63, 63, 63, 180};
    QImage m_source;
    QImage m_shadow;
    int m_blurs = 0;
};
