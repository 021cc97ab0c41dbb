/*
 * Paints podcast tiles through the base's shared tile drawing, supplying the episode count and the
 * cover, which is decoded from the row's own text for subscribed podcasts and looked up through
 * rowImage() for all others.
 */
#include "views/podcastDelegate.h"

#include "data/kalvoroDataModel.h"

podcastDelegate::podcastDelegate(QObject* parent)
    : AbstractViewDelegate(parent)
{ }

QImage podcastDelegate::decodeCover(const QString& base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()));
}

void podcastDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    using R = kalvoroDataModel;
    const bool subscribed = index.data(R::ItemTypeRole) == QVariant(int(R::SubscribedPodcastItem));
    paintLogoTile(
        painter, option, index,
        [&] {
            const QString cover = index.data(R::ImageRole).toString();
            return subscribed ? decodeCover(cover) : rowImage(cover, index);
        },
        QString::number(index.data(R::EpisodeCountRole).toInt()));
}
