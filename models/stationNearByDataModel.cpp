/*
 * Requests one page of stations for the current filter selection and stages the stations of the
 * reply as rows. Reads through data() are limited to a fixed set of roles.
 */
#include "models/stationNearByDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QJsonArray>

stationNearByDataModel::stationNearByDataModel(QObject* parent)
    : stationsDataModel(parent)
{ }

QVariant stationNearByDataModel::data(const QModelIndex& index, int role) const
{
    // Other roles give an invalid value even where the base model has one, so a view gets no
    // further station details from here.
    switch (role) {
    case Qt::DisplayRole:
    case IdRole:
    case NameRole:
    case GenreRole:
    case ImageRole:
        return stationsDataModel::data(index, role);
    default:
        return QVariant();
    }
}

void stationNearByDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::nearbyStations(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre});
    doFetchMore(request);
}

int stationNearByDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = ReplyList::items(reply, QStringLiteral("stationList"), QStringLiteral("station"));
    for (const QJsonValue& v : qAsConst(list))
        stageRow(v.toObject());
    // The number of entries in this page, not the total.
    return list.size();
}
