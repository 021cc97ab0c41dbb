/*
 * Lists the stations of a database table, read in one go. fetchMore() runs a count and a row query
 * under the same condition, packs the result into an object shaped like a server reply and hands
 * it to addRows(). onAddRows() unpacks that object into rows, from which data() answers the roles.
 */
#include "models/userStationDataModel.h"

#include "base/FilterSource.h"
#include "data/Database.h"
#include "data/ReplyList.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"

#include <QJsonArray>
#include <QSqlQuery>

userStationDataModel::userStationDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant userStationDataModel::data(const QModelIndex& index, int role) const
{
    // Answered before the row lookup, since the type does not depend on the row.
    if (role == ItemTypeRole)
        return int(UserStationItem);
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return RowValue::text(*row, QStringLiteral("name"));
    case IdRole:
        return RowValue::idText(row->value(QStringLiteral("id")));
    case LinkRole:
        return RowValue::text(*row, QStringLiteral("homepage"));
    case GenreRole:
        return RowValue::text(*row, QStringLiteral("genre"));
    default:
        return QVariant();
    }
}

void userStationDataModel::fetchMore(const QModelIndex& parent)
{
    // One call brings every station; another before a reset would list them all twice.
    if (!canFetchMore(parent))
        return;
    filtered = false;
    const QString keyword = FilterSource::currentKeyword();

    // The keyword is bound: an apostrophe is just a character, "%" and "_" stay wildcards.
    QString condition;
    if (!keyword.isEmpty()) {
        // Matches the keyword anywhere in either text: "rock" finds the name "Punkrock 24".
        condition = QStringLiteral(" AND (name like '%' || :kw1 || '%' OR genre_txt like '%' || :kw2 || '%')");
        filtered = true;
    }
    auto prepare = [&](QSqlQuery& q, const QString& sql) {
        if (!q.prepare(sql))
            return false;
        // The placeholders exist only with a keyword; without one there is nothing to bind.
        if (!condition.isEmpty()) {
            q.bindValue(QStringLiteral(":kw1"), keyword);
            q.bindValue(QStringLiteral(":kw2"), keyword);
        }
        return SqlExec::run(q);
    };

    int count = 0;
    {
        // Each query has its own block, so the count query is gone before the rows are read.
        QSqlQuery q;
        if (prepare(q, QStringLiteral("select count(*) from rdb_user_stations where 1 ") + condition) && q.next())
            count = q.value(0).toInt();
    }

    QJsonArray stations;
    {
        QSqlQuery q;
        // If this query fails the array stays empty, and addRows() is still called with it.
        if (prepare(q, QStringLiteral("select id,name,homepage,genre_id,genre_txt,stream_url from rdb_user_stations "
                                      "where 1 ")
                           + condition + QStringLiteral(" order by name"))) {
            while (q.next()) {
                QJsonObject station;
                Database::instance()->userStationQueryToJson(&q, &station);
                stations.append(station);
            }
        }
    }

    // The two nested names are those onAddRows() looks up, so both places have to change together.
    addRows(QJsonObject{{QStringLiteral("total"), count},
                        {QStringLiteral("userStationList"), QJsonObject{{QStringLiteral("userStation"), stations}}}});
}

int userStationDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray stations =
        ReplyList::items(reply, QStringLiteral("userStationList"), QStringLiteral("userStation"));
    for (const QJsonValue& v : stations)
        stageRow(v.toObject());
    return stations.size();
}
