#pragma once
#include <QPixmap>

class QGraphicsEffect;
class QPainter;
class QPainterPath;

// The two image effects every translucent surface draws with (popups, navigation, mini player,
// window background, the row tiles).
namespace ImageEffects {
// The source drawn through the effect into a transparent pixmap grown by `extent` on every
// side, clipped to `clip` when given. Takes ownership of the effect. A null source gives a
// null pixmap; no effect gives a copy of the source.
QPixmap applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent = 0, QPainterPath* clip = nullptr);
// Blurs the pixmap (radius 12), draws its part from (x, y) to the right edge, h high, at
// (x, y), and tints the rectangle (x, y, w, h) with the theme's translucent background.
void drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h);
}
