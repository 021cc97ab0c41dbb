/*
 * Swaps in a different request and inherits everything else: the reply is unpacked by onAddRows of
 * broadcastsTippsDataModel and so needs the layout that one reads.
 */
#include "models/broadcastsSkinDefineDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterSelection.h"

broadcastsSkinDefineDataModel::broadcastsSkinDefineDataModel(QObject* parent)
    : broadcastsTippsDataModel(parent)
{ }

void broadcastsSkinDefineDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::skinBroadcasts(page, sel.items, sel.keyword);
    // A request limited to channels counts as filtered too, even without keyword and genre.
    filtered = ReplyList::sendsAny(request, {"stichwort", "genre", "channel_ids"});
    doFetchMore(request);
}
