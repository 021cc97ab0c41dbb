/*
 * Turns the current row of a podcast query into JSON fields, looking the columns up by name, so
 * their order in the select does not matter.
 */
#include "data/LocalPodcastRow.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

void LocalPodcastRow::toJson(const QSqlQuery& query, QJsonObject* podcast)
{
    if (!podcast)
        return;
    const QSqlRecord rec = query.record();
    auto value = [&query, &rec](const char* column) {
        // A column the query did not select gives an invalid QVariant, which ends up as 0 or an
        // empty text instead of an error.
        const int i = rec.indexOf(QLatin1String(column));
        return i < 0 ? QVariant() : query.value(i);
    };
    // NULL or a non-number reads as 0.
    auto number = [&value](const char* column) { return value(column).toInt(); };

    podcast->insert(QStringLiteral("episodeCount"), number("folgen_count"));
    // JSON numbers are doubles here: a 64-bit id stays exact up to 2^53.
    podcast->insert(QStringLiteral("id"), double(value("id").toLongLong()));
    podcast->insert(QStringLiteral("name"), value("title").toString());
    podcast->insert(QStringLiteral("description"), value("description").toString());
    podcast->insert(QStringLiteral("url"), value("homepage").toString());
    podcast->insert(QStringLiteral("channel_id"), number("channel_id"));
    // JSON holds no raw bytes, so the logo travels as base64 text; a NULL logo gives an empty
    // string.
    podcast->insert(QStringLiteral("image"), QString::fromLatin1(value("logo").toByteArray().toBase64()));
    podcast->insert(QStringLiteral("genres"), value("genreText").toString());
    podcast->insert(QStringLiteral("author"), value("autor").toString());
    podcast->insert(QStringLiteral("rating_sum"), number("ratingsum"));
    podcast->insert(QStringLiteral("rating_count"), number("ratingcount"));
}
