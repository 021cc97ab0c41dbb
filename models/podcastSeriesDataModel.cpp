/*
 * Fills the list from the episodes held by a podcast row of another model, so no request is sent.
 */
#include "models/podcastSeriesDataModel.h"

#include <QJsonArray>

podcastSeriesDataModel::podcastSeriesDataModel(QObject* parent)
    : podcastDataModel(parent)
{
}

void podcastSeriesDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    QJsonArray episodes;
    if (podcastIndex.model())
        episodes = podcastIndex.data(EpisodesRole).toJsonArray();

    const int first = rows.size();
    // Set before the early return, so a podcast without episodes ends with a total of 0.
    total = episodes.size();
    if (episodes.isEmpty())
        return;
    beginInsertRows(QModelIndex(), first, first + episodes.size() - 1);
    for (const QJsonValue& e : qAsConst(episodes))
        rows.append(new QJsonObject(e.toObject()));
    endInsertRows();
}
