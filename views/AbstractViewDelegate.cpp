#include "views/AbstractViewDelegate.h"

#include "app/Globals.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

AbstractViewDelegate::AbstractViewDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QPixmap AbstractViewDelegate::applyEffectToImage(QPixmap* source, QGraphicsEffect* effect, int extent,
                                                 QPainterPath* clip)
{
    if (!source || source->isNull()) {
        delete effect;
        return QPixmap();
    }
    if (!effect)
        return source->copy();

    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(*source);
    item->setGraphicsEffect(effect);   // the item (and so the scene) owns the effect now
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

void AbstractViewDelegate::drawBlurSmokeGlas(QPainter* painter, QPixmap pixmap, int x, int y, int w, int h)
{
    if (!painter)
        return;
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(12);
    const QPixmap blurred = applyEffectToImage(&pixmap, blur);
    if (!blurred.isNull())
        painter->drawPixmap(x, y, blurred, x, y, blurred.width() - x, h);
    painter->fillRect(QRect(x, y, w, h), background);
}
