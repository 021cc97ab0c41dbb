#include "models/stationFavoritesDataModel.h"

#include "data/Database.h"
#include "data/SqlExec.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"
#include "models/ReplyList.h"
#include "models/RowValue.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Every own station, whatever the filter selection and keyword, ordered by name.
QList<QJsonObject> ownStations()
{
    QList<QJsonObject> result;
    QSqlQuery q;
    if (!SqlExec::run(q, QStringLiteral("select id,name,homepage,genre_id,genre_txt,stream_url from rdb_user_stations "
                               "where 1  order by name")))
        return result;
    while (q.next()) {
        QJsonObject station;
        Database::instance()->userStationQueryToJson(&q, &station);
        result.append(station);
    }
    return result;
}
}

stationFavoritesDataModel::stationFavoritesDataModel(QObject* parent)
    : stationsDataModel(parent)
{
}

void stationFavoritesDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::favoriteStations(page, sel.items, sel.keyword);
    filtered = sel.filters({FilterItem::Genre, FilterItem::OwnStations});
    doFetchMore(request);
}

int stationFavoritesDataModel::stageStations(const QJsonObject& reply, bool favorite)
{
    const QJsonArray list = ReplyList::items(reply, QStringLiteral("stationList"), QStringLiteral("station"));
    for (const QJsonValue& v : qAsConst(list)) {
        QJsonObject station = v.toObject();
        if (favorite)
            station.insert(QStringLiteral("favorite"), 1);
        stageRow(station);
    }
    return list.size();
}

int stationFavoritesDataModel::onAddRows(const QJsonObject& reply)
{
    int own = 0;
    // The own stations go in front of the first page's rows, in the same insert, and only
    // when that page came back (a failed page adds none, so none are ever doubled).
    if (withOwnStations && page == 2 && !reply.isEmpty()) {
        const QList<QJsonObject> stations = ownStations();
        for (const QJsonObject& s : stations)
            stageRow(s);
        own = stations.size();
        userStationCount += own;
    }
    const int n = stageStations(reply, true);
    // The server's total (which the base has just announced) plus the own stations.
    const QJsonValue t = reply.value(QStringLiteral("total"));
    total = (t.isDouble() ? t.toInt() : 0) + userStationCount;
    if (userStationCount > 0)
        emit totalCountChanged(total);
    return n + own;
}

void stationFavoritesDataModel::resetContent()
{
    userStationCount = 0;
    stationsDataModel::resetContent();
}
