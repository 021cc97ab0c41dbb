/*
 * Draws station tiles through the shared logo painting, passing it a callback that fetches the
 * row's image when it is called.
 */
#include "views/ChannelDelegate.h"

#include "data/kalvoroDataModel.h"

ChannelDelegate::ChannelDelegate(QObject* parent)
    : AbstractViewDelegate(parent)
{ }

void ChannelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintLogoTile(
        painter, option, index, [&] { return rowImage(index.data(kalvoroDataModel::ImageRole).toString(), index); },
        QString());
}
