/*
 * Requests one page of top stations, stages the stations of the reply as rows and puts the rank in
 * front of the name when a row is displayed.
 */
#include "models/stationTopStationsDataModel.h"

#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

stationTopStationsDataModel::stationTopStationsDataModel(QObject* parent)
    : stationsDataModel(parent)
{ }

QVariant stationTopStationsDataModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole) {
        const QVariant name = stationsDataModel::data(index, NameRole);
        // Without a name the invalid value is passed on, so no bare rank is shown.
        if (!name.isValid())
            return name;
        // Row 0 named "Alpha" reads "1. Alpha". The name is inserted last, so a "%1" within it
        // stays as it is.
        return QStringLiteral("%1. %2").arg(index.row() + 1).arg(name.toString());
    }
    return stationsDataModel::data(index, role);
}

void stationTopStationsDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::topStations(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre});
    doFetchMore(request);
}

int stationTopStationsDataModel::onAddRows(const QJsonObject& reply)
{
    // A missing member ends up as an empty array, which adds no rows and returns 0.
    const QJsonValue member = reply.value(QStringLiteral("stationList")).toObject().value(QStringLiteral("station"));
    QJsonArray list = member.toArray();
    // Arrays only: a single object is no list of this action.
    for (const QJsonValue& v : qAsConst(list))
        stageRow(v.toObject());
    return list.size();
}
