#pragma once
#include "views/AbstractViewDelegate.h"

// Podcast tiles: the cover under a blurred band with genre and name, and the episode count.
class podcastDelegate : public AbstractViewDelegate
{
    Q_OBJECT
public:
    explicit podcastDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A subscribed podcast's cover, stored as base64 text; null when it does not decode.
    static QImage decodeCover(const QString& base64);
};
