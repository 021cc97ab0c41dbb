/*
 * Reads the subscribed podcasts from the local database one page at a time and dresses each page
 * as a portal reply. The inherited addRows() can then treat it like a downloaded one: it calls
 * onAddRows() to stage the rows, inserts them and moves on to the next page. The count and the
 * page query share one condition, so the total fits the filtered list.
 */
#include "data/podcastMyDataModel.h"

#include "base/FilterSource.h"
#include "data/LocalPodcastRow.h"
#include "data/ReplyList.h"
#include "data/SqlExec.h"

#include <QJsonArray>
#include <QSqlQuery>

podcastMyDataModel::podcastMyDataModel(QObject* parent)
    : podcastDataModel(parent)
{ }

QVariant podcastMyDataModel::data(const QModelIndex& index, int role) const
{
    // Answered ahead of the base class, which would say PodcastItem; podcastManager picks the
    // store's detail lookup by this value.
    if (role == ItemTypeRole)
        return int(SubscribedPodcastItem);
    return podcastDataModel::data(index, role);
}

void podcastMyDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const QString keyword = FilterSource::currentKeyword();

    // The keyword is bound, so an apostrophe in it is just a character; "%" and "_"
    // still act as LIKE wildcards.
    QString condition;
    if (!keyword.isEmpty()) {
        condition = QStringLiteral(" AND (title like '%' || :kw1 || '%' OR autor like '%' || :kw2 || '%' OR "
                                   "description like '%' || :kw3 || '%' )");
        filtered = true;
    }
    // Without a keyword the statements have no placeholders, so nothing is bound.
    auto bindKeyword = [&keyword, &condition](QSqlQuery& q) {
        if (condition.isEmpty())
            return;
        q.bindValue(QStringLiteral(":kw1"), keyword);
        q.bindValue(QStringLiteral(":kw2"), keyword);
        q.bindValue(QStringLiteral(":kw3"), keyword);
    };

    // Stays 0 when the count fails. addRows() then raises the total to the rows shown, so a first
    // page of 50 ends the list at 50.
    int count = 0;
    {
        QSqlQuery q;
        if (q.prepare(QStringLiteral("select count(*) from podcasts where 1 ") + condition)) {
            bindKeyword(q);
            if (SqlExec::run(q) && q.next())
                count = q.value(0).toInt();
        }
    }

    QJsonArray podcasts;
    {
        // Page 1 starts at 0 and page 3 at 100. The cast comes before the multiplication, so a
        // large page number cannot overflow int.
        const qint64 offset = qint64(qMax(page, 1) - 1) * PageSize;
        QSqlQuery q;
        // arg() applies to the last literal alone, leaving the "%" wildcards inside condition
        // untouched.
        const QString sql =
            QStringLiteral("select id, url, title, description, homepage,(select count(1) from podcasts_folgen "
                           "where podcast_id = podcasts.id) as folgen_count,channel_id, sprache_id, logo,creationtime,"
                           "ratingsum,ratingcount,autor,genreText from podcasts where 1 ")
            + condition + QStringLiteral(" order by title desc limit %1,%2").arg(offset).arg(PageSize);
        if (q.prepare(sql)) {
            bindKeyword(q);
            if (SqlExec::run(q)) {
                while (q.next()) {
                    QJsonObject podcast;
                    LocalPodcastRow::toJson(q, &podcast);
                    podcasts.append(podcast);
                }
            }
        }
    }

    addRows(QJsonObject{{QStringLiteral("total"), count},
                        {QStringLiteral("podcastList"), QJsonObject{{QStringLiteral("podcast"), podcasts}}}});
}

int podcastMyDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray podcasts = ReplyList::items(reply, QStringLiteral("podcastList"), QStringLiteral("podcast"));
    for (const QJsonValue& p : qAsConst(podcasts))
        stageRow(p.toObject());
    return podcasts.size();
}
