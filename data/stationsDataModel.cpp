/*
 * Translates the role asked of a station row into a field of that row's JSON object, which rowAt()
 * hands out. data() gives an invalid QVariant when there is no row or the role is unknown.
 * setData() changes the row object in place, under the same key that data() reads for
 * FavoriteRole.
 */
#include "data/stationsDataModel.h"

#include "data/RowValue.h"

stationsDataModel::stationsDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant stationsDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == ItemTypeRole)
        return int(StationItem);

    const QJsonObject& r = *row;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return RowValue::text(r, QStringLiteral("name"));
    case IdRole:
        return RowValue::idText(r.value(QStringLiteral("id")));
    case LinkRole:
        return RowValue::text(r, QStringLiteral("homepage"));
    case GenreRole:
        return RowValue::text(r, QStringLiteral("genre"));
    case ImageRole:
        return RowValue::text(r, QStringLiteral("logo"));
    case LanguageRole:
        return RowValue::text(r, QStringLiteral("language"));
    case CountryRole:
        return RowValue::text(r, QStringLiteral("country"));
    case RatingCountRole:
        return RowValue::integer(r, QStringLiteral("rating_count"));
    case RatingSumRole:
        return RowValue::integer(r, QStringLiteral("rating_sum"));
    case FavoriteRole:
        return RowValue::number(r, QStringLiteral("favorite"));
    case DescriptionRole:
        return RowValue::text(r, QStringLiteral("description"));
    case StationTypeRole:
        return RowValue::text(r, QStringLiteral("stationType"));
    case StreamsRole:
        // Own stations have a negative id and carry one plain address: id -3 gives the "url" text,
        // id 3 the "orig_streams" object. Callers must be ready for both kinds of value; the
        // object is empty when the key is absent.
        if (RowValue::int64(r.value(QStringLiteral("id"))) < 0)
            return RowValue::text(r, QStringLiteral("url"));
        return r.value(QStringLiteral("orig_streams")).toObject();
    default:
        return QVariant();
    }
}

bool stationsDataModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QJsonObject* row = rowAt(index);
    if (!row || role != FavoriteRole)
        return false;
    // A value that cannot be converted to a number is stored as 0.
    row->insert(QStringLiteral("favorite"), value.toDouble());
    return true;
}
