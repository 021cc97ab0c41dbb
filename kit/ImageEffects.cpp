#include "kit/ImageEffects.h"

#include "base/Globals.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ImageEffects {

QPixmap applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent, QPainterPath* clip)
{
    if (!source || source->isNull()) {
        delete effect;
        return QPixmap();
    }
    if (!effect)
        return source->copy();

    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(*source);
    item->setGraphicsEffect(effect); // the item (and so the scene) owns the effect now
    scene.addItem(item);

    const QSize size(source->width() + 2 * extent, source->height() + 2 * extent);
    QPixmap result(size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    if (clip)
        painter.setClipPath(*clip);
    scene.render(&painter, QRectF(), QRectF(-extent, -extent, size.width(), size.height()));
    painter.end();
    return result;
}

void drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h)
{
    if (!painter)
        return;
    // What is shown: from (x, y) to the right edge, h rows (to the bottom for h = -1).
    const QRect shown = QRect(x, y, pixmap.width() - x, h < 0 ? pixmap.height() - y : h).intersected(pixmap.rect());
    if (!shown.isEmpty()) {
        // Only a strip is blurred: the band and, above and below it, as far as the blur reaches
        // (radius 12 spreads about 30 px). The strip starts on an even row, as the blur takes the
        // image in pairs of rows; so the band looks as when the whole pixmap was blurred.
        constexpr int kReach = 32;
        const int top = std::max(0, shown.top() - kReach) & ~1;
        const int bottom = std::min(pixmap.height(), shown.bottom() + 1 + kReach);
        QPixmap strip =
            top == 0 && bottom == pixmap.height() ? pixmap : pixmap.copy(0, top, pixmap.width(), bottom - top);
        const QRect inStrip = shown.translated(0, -top);
        QPainterPath clip;
        clip.addRect(inStrip);
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(12);
        const QPixmap blurred = applyEffectToImage(&strip, blur, 0, &clip);
        if (!blurred.isNull())
            painter->drawPixmap(shown.topLeft(), blurred, inStrip);
    }
    painter->fillRect(QRect(x, y, w, h), background);
}

}
