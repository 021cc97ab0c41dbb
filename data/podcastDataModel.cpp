/*
 * Translates roles into fields of one JSON row, with podcasts and episodes sharing the same
 * switch. Roles outside the model's own range are settled first, so that a plain view gets a name
 * to show. Favourite, episode file and listen count are looked up in the database instead, by the
 * row's id or url, and fall back to 0 or an empty string when nothing is found.
 */
#include "data/podcastDataModel.h"

#include "data/RowValue.h"

#include "data/SqlValue.h"

podcastDataModel::podcastDataModel(QObject* parent)
    : kalvoroDataModel(parent)
{ }

QVariant podcastDataModel::data(const QModelIndex& index, int role) const
{
    const QJsonObject* row = rowAt(index);
    if (!row)
        return QVariant();
    if (role == ItemTypeRole)
        return int(PodcastItem);

    const QJsonObject& r = *row;
    // The range runs from 256 to 305. Qt::DisplayRole (0) lies below it and ends at the name; a
    // new role numbered 306 would do the same until this upper bound is raised.
    if (role < IdRole || role > ListenCountRole) {
        // Views read these as sizes, fonts, colours or flags: a name there is no answer at all.
        switch (role) {
        case Qt::DecorationRole:
        case Qt::FontRole:
        case Qt::TextAlignmentRole:
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
        case Qt::CheckStateRole:
        case Qt::SizeHintRole:
        case Qt::InitialSortOrderRole:
            return QVariant();
        default:
            return RowValue::text(r, QStringLiteral("name"));
        }
    }

    switch (role) {
    case IdRole:
        return RowValue::idText(r.value(QStringLiteral("id")));
    case StubRole:
        // A stub is a row with exactly one field: {"id": 7} is one, {"id": 7, "name": "x"} is not.
        // Adding a helper field to a row therefore changes this answer.
        return r.size() == 1;
    case NameRole:
        return RowValue::text(r, QStringLiteral("name"));
    case LinkRole:
    case EpisodeUrlRole:
        return RowValue::text(r, QStringLiteral("url"));
    case GenreRole:
        return RowValue::text(r, QStringLiteral("genres"));
    case ImageRole:
        return RowValue::text(r, QStringLiteral("image"));
    case LanguageRole:
        return RowValue::text(r, QStringLiteral("language"));
    case CountryRole:
        return RowValue::text(r, QStringLiteral("country"));
    case RatingCountRole:
        return RowValue::integer(r, QStringLiteral("rating_count"));
    case RatingSumRole:
        return RowValue::integer(r, QStringLiteral("rating_sum"));
    case FavoriteRole: {
        // Bound, never pasted into the statement.
        const QVariant one = SqlValue::first(QStringLiteral("select 1 from podcasts where id=:id"),
                                             QStringLiteral(":id"), RowValue::int64(r.value(QStringLiteral("id"))));
        // The statement selects a constant, so whether a row came back is the whole answer and its
        // value is not read.
        return one.isValid() ? 1 : 0;
    }
    case DescriptionRole:
        return RowValue::text(r, QStringLiteral("description"));
    case AuthorRole:
        return RowValue::text(r, QStringLiteral("author"));
    case EpisodeCountRole:
        return RowValue::integer(r, QStringLiteral("episodeCount"));
    case EpisodesRole: {
        const QJsonValue episodes = r.value(QStringLiteral("episodeList")).toObject().value(QStringLiteral("episode"));
        // A lone episode object is wrapped, and a missing list becomes an empty array.
        // podcastSeriesDataModel reads this role with toJsonArray() and counts the entries for its
        // total, so the result has to stay an array.
        return episodes.isObject() ? QJsonArray{episodes} : episodes.toArray();
    }
    case EpisodeTitleRole:
        return RowValue::text(r, QStringLiteral("title"));
    case EpisodeDateRole: {
        const QDate date = RowValue::isoDay(RowValue::text(r, QStringLiteral("date")));
        // Midnight stands in for the time of day, which the field does not supply; an unreadable
        // date gives a null QDateTime.
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    case EpisodeFileRole: {
        const QVariant path =
            SqlValue::first(QStringLiteral("select datei_pfad from podcasts_folgen where enclosure_url=:url"),
                            QStringLiteral(":url"), RowValue::text(r, QStringLiteral("url")));
        // An episode without a stored row gives an empty path here, not an invalid variant.
        return path.toString();
    }
    case ListenCountRole: {
        const QVariant count =
            SqlValue::first(QStringLiteral("select listen_count from podcasts_folgen where enclosure_url=:url"),
                            QStringLiteral(":url"), RowValue::text(r, QStringLiteral("url")));
        return count.toInt();
    }
    default:
        return QVariant();
    }
}
