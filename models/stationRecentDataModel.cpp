/*
 * Requests one page of recently heard stations for the current filter selection and stages the
 * stations of the reply as rows.
 */
#include "models/stationRecentDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

stationRecentDataModel::stationRecentDataModel(QObject* parent)
    : stationsDataModel(parent)
{ }

void stationRecentDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::recentStations(page, sel.items, sel.keyword);
    // Genre is the one entry type checked for the flag, although all items of the selection are
    // passed to the request.
    filtered = sel.filters({FilterItem::Genre});
    doFetchMore(request);
}

int stationRecentDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = ReplyList::items(reply, QStringLiteral("stationList"), QStringLiteral("station"));
    for (const QJsonValue& v : qAsConst(list))
        stageRow(v.toObject());
    return list.size();
}
