/*
 * Holds the ids of the favourite stations in memory, so that isFavoriteChannel can answer without
 * a request. updateFavoriteIdsList fetches the list and onGetFavoriteIdsResp replaces the old one
 * with the reply, while onFavChanged applies a single change at once.
 */
#include "data/Database.h"

#include "base/AppHooks.h"
#include "data/DownloadManager.h"
#include "data/WebActions.h"

bool Database::isFavoriteChannel(int stationId)
{
    // Own stations always count as favourites.
    return stationId < 0 || favoriteChannelIds.contains(stationId);
}

void Database::updateFavoriteIdsList()
{
    // One request at a time: the flag is cleared in the reply slot, before the error check, so a
    // failed request does not block later ones.
    if (favoriteIdsRequestRunning)
        return;
    favoriteIdsRequestRunning = true;
    auto* request = new DownloadManager();
    // Only the store's slot deletes the request: a store deleted first takes it along.
    request->setParent(this);
    connect(request, &DownloadManager::downloadReady, this, &Database::onGetFavoriteIdsResp);
    request->doRequest(WebActions::favoriteIds());
}

void Database::onGetFavoriteIdsResp()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    favoriteIdsRequestRunning = false;
    request->deleteLater();
    if (request->error)
        return; // the previous list stays; the next page selection asks again

    const QJsonValue ids = request->response.object().value(QStringLiteral("channel_ids"));
    favoriteChannelIds.clear();
    // A lone id may arrive as a JSON number. For a string toInt() gives 0, so "12,34" goes on to
    // the split below.
    const int single = ids.toInt();
    if (single != 0) {
        favoriteChannelIds.append(single);
        return;
    }
    const QStringList parts = ids.toString().split(QLatin1Char(','));
    for (const QString& part : parts) {
        const int id = part.toInt();
        // Empty or non-numeric parts convert to 0 and are dropped: "12,,34" yields 12 and 34.
        if (id != 0)
            favoriteChannelIds.append(id);
    }
}

void Database::onFavChanged(bool added, QModelIndex index)
{
    if (QAbstractItemModel* model = ownDetailModel(index))
        model->setData(index, added ? 1 : 0, kalvoroDataModel::FavoriteRole);
    const int id = index.data(kalvoroDataModel::IdRole).toInt();
    if (added)
        favoriteChannelIds.append(id);
    else
        favoriteChannelIds.removeAll(id);
    AppHooks::instance()->contentFavoritesChanged();
}
