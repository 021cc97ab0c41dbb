/*
 * Asks the portal for one page of search results and stages the broadcasts of the reply as rows.
 * The request is built from the inherited page number and a selection taken at the time of the
 * call, and the values of a row come from the base class.
 */
#include "models/broadcastsSearchDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/BroadcastRows.h"
#include "models/FilterSelection.h"

broadcastsSearchDataModel::broadcastsSearchDataModel(QObject* parent)
    : broadcastsDataModel(parent)
{ }

QVariant broadcastsSearchDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return broadcastsDataModel::data(index, role);
}

void broadcastsSearchDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::broadcastSearch(page, sel.items, sel.keyword);
    // The names must be the keys this request uses, or a narrowed list would count as unfiltered.
    filtered = ReplyList::sendsAny(request, {"stichwort", "genre_id"});
    doFetchMore(request);
}

int broadcastsSearchDataModel::onAddRows(const QJsonObject& reply)
{
    const QList<QJsonObject> broadcasts = BroadcastRows::fromReply(reply);
    for (const QJsonObject& b : broadcasts)
        stageRow(b);
    return broadcasts.size();
}
