#include "models/stationFavoritesDataModel.h"

#include "data/Database.h"
#include "data/ReplyList.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"
#include "data/WebActions.h"
#include "models/FilterItem.h"
#include "models/FilterSelection.h"

#include <QSqlQuery>
#include <QVariant>

#include <limits>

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
{ }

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
    // The own stations go in front of the first page's rows, in the same insert.
    const int own = page == 2 ? stageOwnStationsOnce() : 0;
    const int n = stageStations(reply, true);
    // The server's total plus the own stations; the base announces it.
    total = int(qMin<qint64>(qint64(announcedTotal(reply)) + userStationCount, std::numeric_limits<int>::max()));
    return n + own;
}

void stationFavoritesDataModel::onFailedReply()
{
    // The page can be asked again (the total stays unknown); the own stations are shown now.
    if (page == 1 && stageOwnStationsOnce() > 0)
        emit totalCountChanged(userStationCount);
}

int stationFavoritesDataModel::stageOwnStationsOnce()
{
    if (!withOwnStations || ownStationsStaged)
        return 0;
    ownStationsStaged = true;
    const QList<QJsonObject> stations = ownStations();
    for (const QJsonObject& s : stations)
        stageRow(s);
    userStationCount += stations.size();
    return stations.size();
}

void stationFavoritesDataModel::resetContent()
{
    userStationCount = 0;
    ownStationsStaged = false;
    stationsDataModel::resetContent();
}
