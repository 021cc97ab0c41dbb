/*
 * Requests one page of the station search for the current filter selection and stages the stations
 * of the reply as rows.
 */
#include "models/stationSearchDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

stationSearchDataModel::stationSearchDataModel(QObject* parent)
    : stationsDataModel(parent)
{ }

void stationSearchDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::stationSearch(page, sel.items, sel.keyword);
    // These four entry types are checked on the same selection object that built the request, so
    // flag and request cannot come from different choices.
    filtered = sel.filters({FilterItem::Genre, FilterItem::Country, FilterItem::Language, FilterItem::StationType});
    doFetchMore(request);
}

int stationSearchDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = ReplyList::items(reply, QStringLiteral("stationList"), QStringLiteral("station"));
    for (const QJsonValue& v : qAsConst(list))
        stageRow(v.toObject());
    return list.size();
}
