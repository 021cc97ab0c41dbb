#pragma once
#include <QJsonObject>

class QSqlQuery;

// A subscribed podcast from the store as a podcast object of the portal's shape, so the
// podcast roles read both alike.
class LocalPodcastRow
{
public:
    // Fills the object from the current row of a query over podcasts that selected
    // folgen_count, id, title, description, homepage, channel_id, logo, genreText, autor,
    // ratingsum and ratingcount.
    static void toJson(const QSqlQuery& query, QJsonObject* podcast);
};
