/*
 * Reuses the favourites model for another action; its onAddRows() still marks the rows as
 * favourite.
 */
#include "models/stationSkinDefineDataModel.h"

#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

stationSkinDefineDataModel::stationSkinDefineDataModel(QObject* parent)
    : stationFavoritesDataModel(parent)
{
    // Makes stageOwnStationsOnce() return 0 at once, for the first page as well as after a failed
    // reply.
    withOwnStations = false;
}

void stationSkinDefineDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::skinStations(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre});
    doFetchMore(request);
}
