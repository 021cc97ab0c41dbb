#pragma once
#include "views/AbstractViewDelegate.h"

// Station tiles: the logo under a blurred band with genre and name.
class ChannelDelegate : public AbstractViewDelegate
{
    Q_OBJECT
public:
    explicit ChannelDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
