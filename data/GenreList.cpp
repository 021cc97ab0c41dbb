/*
 * Brings both shapes of a row's genre member to one array, from which the texts of names and ids
 * are built.
 */
#include "data/GenreList.h"

#include "data/RowValue.h"

QJsonArray GenreList::genres(const QJsonObject& row)
{
    const QJsonValue genre = row.value(QStringLiteral("genreList")).toObject().value(QStringLiteral("genre"));
    const QJsonArray list = genre.toArray();
    if (!list.isEmpty())
        return list;
    // An absent member or an empty array also ends here, as one empty object, so the loops over
    // genres() run at least once.
    return QJsonArray{genre.toObject()};
}

QString GenreList::names(const QJsonObject& row)
{
    QString text;
    for (const QJsonValue& g : genres(row)) {
        // Tests the text, not the position: "" followed by "Jazz" gives "Jazz".
        if (!text.isEmpty())
            text += QStringLiteral(" | ");
        text += g.toObject().value(QStringLiteral("name")).toString();
    }
    return text;
}

QString GenreList::idsText(const QJsonObject& row)
{
    QStringList ids;
    for (const QJsonValue& g : genres(row))
        ids << QLatin1Char('[') + QString::number(RowValue::int64(g.toObject().value(QStringLiteral("id"))))
                   + QLatin1Char(']');
    return ids.join(QLatin1Char(','));
}
