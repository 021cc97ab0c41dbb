#pragma once
#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

// A drop shadow that looks like QGraphicsDropShadowEffect's but blurs only when what it shades
// changed: Qt's own effect blurs again on every paint, so a label over the animated spectrum
// was blurred ten times a second. Made with the shaded widget as parent, it also keeps the
// rendered widget between paints: a repaint of what lies below (the spectrum) only draws the
// two kept pictures.
class ShadowEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    explicit ShadowEffect(QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;
    int blurCount() const { return m_blurs; }
    int renderCount() const { return m_renders; }

    // The shadow of `source` (moved by `offset`, blurred, in `colour`), as Qt's drop shadow makes it.
    static QImage shadowOf(const QImage& source, const QPointF& offset, qreal radius, const QColor& colour);

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keptStillValid(QPainter* painter, const QRectF& deviceRect) const;

    QPointF m_offset{2.0, 2.0};
    qreal m_radius = 9.0;
    QColor m_colour{63, 63, 63, 180};
    QPointer<QWidget> m_shaded;
    QImage m_source;
    QImage m_shadow;
    QPixmap m_kept; // the widget as last rendered, shared with Qt's effect cache
    QPoint m_keptOffset;
    QRectF m_keptRect;  // where it was in device coordinates
    QSize m_keptDevice; // on a device of this size (Qt clips the rendering to it)
    qreal m_keptRatio = 0;
    bool m_keptValid = false;
    int m_blurs = 0;
    int m_renders = 0;
};
