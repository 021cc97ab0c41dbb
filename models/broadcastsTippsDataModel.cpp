/*
 * Fetches broadcast tips page by page and turns the broadcasts of each reply into rows. fetchMore
 * sends the request, and onAddRows later unpacks the answer through BroadcastRows and reports how
 * many rows it staged.
 */
#include "models/broadcastsTippsDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/BroadcastRows.h"
#include "models/FilterSelection.h"

broadcastsTippsDataModel::broadcastsTippsDataModel(QObject* parent)
    : broadcastsDataModel(parent)
{ }

QVariant broadcastsTippsDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return broadcastsDataModel::data(index, role);
}

void broadcastsTippsDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::broadcastTips(page, sel.items, sel.keyword);
    // The genre key is "genre" here, while the search request is checked for "genre_id".
    filtered = ReplyList::sendsAny(request, {"stichwort", "genre"});
    doFetchMore(request);
}

int broadcastsTippsDataModel::onAddRows(const QJsonObject& reply)
{
    const QList<QJsonObject> broadcasts = BroadcastRows::fromReply(reply);
    for (const QJsonObject& b : broadcasts)
        stageRow(b);
    return broadcasts.size();
}
