/*
 * Stores the user's own stations in rdb_user_stations and turns their rows into JSON and station
 * model entries. Outside the table such a station carries its row id negated: row 7 is "-7" in the
 * model, and removal negates it back to 7.
 */
#include "data/Database.h"
#include "data/SqlExec.h"

#include <QSqlQuery>
#include <QSqlRecord>

bool Database::addUserStation(QString name, QString homepage, QString streamUrl, QString genreText, int genreId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into rdb_user_stations (name,homepage,genre_id,genre_txt,stream_url) "
                             "values(:name,:homepage,:genre_id,:genre_txt,:stream_url)"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":homepage"), homepage);
    q.bindValue(QStringLiteral(":genre_id"), genreId);
    q.bindValue(QStringLiteral(":genre_txt"), genreText);
    q.bindValue(QStringLiteral(":stream_url"), streamUrl);
    return SqlExec::run(q);
}

// Deletes just the table row; the entries in m_stationModel and m_stations are not touched here.
void Database::removeUserStation(QModelIndex index)
{
    // An own station's id is its row id negated; an index of no row gives 0, which deletes nothing.
    const qint64 rowId = -index.data(kalvoroDataModel::IdRole).toString().toLongLong();
    QSqlQuery q;
    q.prepare(QStringLiteral("delete from rdb_user_stations where id = :id"));
    q.bindValue(QStringLiteral(":id"), rowId);
    SqlExec::run(q);
}

// Takes the positive row id, not the negated one. An unknown row and a failed query both give an
// empty string.
QString Database::userStationStreamUrl(qint64 rowId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select stream_url from rdb_user_stations where id = :id"));
    q.bindValue(QStringLiteral(":id"), rowId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// The query must already stand on a row. Besides filling json, this registers the station in the
// model and the cache.
void Database::userStationQueryToJson(QSqlQuery* query, QJsonObject* json)
{
    if (!query || !json)
        return;
    const QSqlQuery& q = *query;
    const QSqlRecord rec = q.record();
    // A column the query did not select gives an invalid QVariant, which ends up as 0 or an empty
    // string below.
    auto value = [&q, &rec](const char* name) {
        const int i = rec.indexOf(QLatin1String(name));
        return i < 0 ? QVariant() : q.value(i);
    };
    json->insert(QStringLiteral("id"), double(-value("id").toLongLong()));
    json->insert(QStringLiteral("name"), value("name").toString());
    json->insert(QStringLiteral("url"), value("stream_url").toString());
    json->insert(QStringLiteral("genre"), value("genre_txt").toString());
    json->insert(QStringLiteral("homepage"), value("homepage").toString());
    json->insert(QStringLiteral("favorite"), 1);

    // Has to follow the inserts above, so that the model receives the complete object.
    const QModelIndex index = m_stationModel.put(QString::number(-value("id").toLongLong()), *json);
    m_stations.cache.insert(index.data(kalvoroDataModel::IdRole).toString(), index);
}
