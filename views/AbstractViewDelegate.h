#pragma once
#include <QPixmap>
#include <QStyledItemDelegate>

class QGraphicsEffect;
class QPainter;
class QPainterPath;

// Base of the list views' row delegates. Also holds the two image effects that every
// translucent surface (popups, navigation, mini player, window background) draws with.
class AbstractViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit AbstractViewDelegate(QObject* parent = nullptr);

    // The source drawn through the effect into a transparent pixmap grown by `extent` on every
    // side, clipped to `clip` when given. Takes ownership of the effect. A null source gives a
    // null pixmap; no effect gives a copy of the source.
    static QPixmap applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent = 0,
                                      QPainterPath* clip = nullptr);
    // Blurs the pixmap (radius 12), draws its part from (x, y) to the right edge, h high, at
    // (x, y), and tints the rectangle (x, y, w, h) with the theme's translucent background.
    static void drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h);
};
