#include "data/podcastSeriesDataModel.h"

#include <QJsonArray>

podcastSeriesDataModel::podcastSeriesDataModel(QObject* parent)
    : podcastDataModel(parent)
{ }

void podcastSeriesDataModel::fetchMore(const QModelIndex& parent)
{
    // Once filled it holds every episode: a second fetch (a view or tester asking again, or one
    // from inside an insert notice) would list them twice.
    if (announcing() || !canFetchMore(parent))
        return;
    QJsonArray episodes;
    if (podcastIndex.model())
        episodes = podcastIndex.data(EpisodesRole).toJsonArray();

    total = episodes.size();
    for (const QJsonValue& e : qAsConst(episodes))
        stageRow(e.toObject());
    insertStaged();
}
