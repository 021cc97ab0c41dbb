#include "service/UsageUpload.h"

#include "data/DbTransaction.h"
#include "data/SqlExec.h"
#include "data/WebActions.h"

#include <QJsonArray>
#include <QSqlQuery>
#include <QStringList>

namespace {
// Only integers go into an IN list; everything else is dropped.
QString idList(const QString& text)
{
    QStringList ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok)
            ids << QString::number(id);
    }
    return ids.join(QLatin1Char(','));
}

bool deleteRows(const QString& table, const QString& ids)
{
    if (ids.isEmpty())
        return true;
    QSqlQuery q;
    return SqlExec::run(q, QStringLiteral("delete from %1 where id in (%2)").arg(table, ids));
}
}

void UsageUpload::splitLocale(const QString& localeName, QString* language, QString* region)
{
    const QStringList parts = localeName.split(QLatin1Char('_'));
    if (language)
        *language = parts.value(0);
    if (region)
        *region = parts.value(1);
}

UsageUpload::Batch UsageUpload::next(const QString& localeName)
{
    QJsonArray streams;
    QStringList streamRows;
    {
        QSqlQuery q;
        if (SqlExec::run(
                q,
                QStringLiteral("select id,stream_id,von,bis,durationconnect from listen_time limit %1").arg(Limit))) {
            while (q.next()) {
                streams.append(WebActions::trackingStream(q.value(1).toString(), q.value(2).toString(),
                                                          q.value(3).toString(), q.value(4).toString()));
                streamRows << q.value(0).toString();
            }
        }
    }
    QJsonArray podcasts;
    QStringList podcastRows;
    {
        QSqlQuery q;
        if (SqlExec::run(
                q, QStringLiteral("select group_concat(id),podcast_id,count(podcast_id) from podcast_usage group by "
                                  "podcast_id limit %1")
                       .arg(Limit))) {
            while (q.next()) {
                podcasts.append(WebActions::trackingPodcast(q.value(1).toString(), q.value(2).toLongLong()));
                podcastRows << q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            }
        }
    }

    Batch batch;
    batch.tag = streamRows.join(QLatin1Char(','));
    if (!podcastRows.isEmpty())
        batch.tag += QLatin1Char('|') + podcastRows.join(QLatin1Char(','));
    if (batch.tag.isEmpty())
        return batch;
    QString language;
    QString region;
    splitLocale(localeName, &language, &region);
    batch.request = WebActions::tracking(region, language, streams, podcasts);
    return batch;
}

bool UsageUpload::remove(const QString& tag)
{
    const int bar = tag.indexOf(QLatin1Char('|'));
    const QString streamIds = idList(bar < 0 ? tag : tag.left(bar));
    const QString podcastIds = idList(bar < 0 ? QString() : tag.mid(bar + 1));
    DbTransaction tx;
    if (!tx.active())
        return false;
    const bool ok =
        deleteRows(QStringLiteral("listen_time"), streamIds) & deleteRows(QStringLiteral("podcast_usage"), podcastIds);
    return tx.commit() && ok;
}
