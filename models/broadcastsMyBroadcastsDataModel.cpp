/*
 * Turns the current filter selection into a portal request for one page and stages each broadcast
 * of the reply as a row. fetchMore takes a new FilterSelection on each call, so a changed filter
 * takes effect with the next page asked for. Reading a row is left to the base class once the
 * index is known to have one.
 */
#include "models/broadcastsMyBroadcastsDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/BroadcastRows.h"
#include "models/FilterSelection.h"

broadcastsMyBroadcastsDataModel::broadcastsMyBroadcastsDataModel(QObject* parent)
    : broadcastsDataModel(parent)
{ }

QVariant broadcastsMyBroadcastsDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return broadcastsDataModel::data(index, role);
}

void broadcastsMyBroadcastsDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    // filtered is worked out from the finished request, not from the selection, so it tells what
    // is really sent.
    const QJsonObject request = WebActions::myBroadcasts(page, sel.items, sel.keyword);
    // "MEINPROGRAMM" (every wish list) is no filter; one chosen wish list is.
    filtered = ReplyList::sendsAny(request, {"stichwort", "genre_id"})
               || request.value(QStringLiteral("wishlist_id")).isDouble();
    doFetchMore(request);
}

int broadcastsMyBroadcastsDataModel::onAddRows(const QJsonObject& reply)
{
    const QList<QJsonObject> broadcasts = BroadcastRows::fromReply(reply);
    for (const QJsonObject& b : broadcasts)
        stageRow(b);
    return broadcasts.size();
}
