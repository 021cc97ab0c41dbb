#include "service/UsageUpload.h"

#include "data/SqlExec.h"
#include "data/StoreWriteQueue.h"
#include "data/WaitingStoreWork.h"
#include "data/WebActions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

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

// Rows the portal has, whose deletion waits in the store's write queue: never sent again.
QSet<qint64>& sentListening()
{
    static QSet<qint64> ids;
    return ids;
}
QSet<qint64>& sentPlays()
{
    static QSet<qint64> ids;
    return ids;
}

QString joined(const QSet<qint64>& ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

// " where id not in (...)" for the rows already sent, or nothing.
QString notSent(const QSet<qint64>& ids)
{
    return ids.isEmpty() ? QString() : QStringLiteral(" where id not in (%1)").arg(joined(ids));
}

const QString& kWaitingDeletion = WaitingStoreWork::UsageDelete;

QSet<qint64>& sentOf(const QString& table)
{
    return table == QLatin1String("listen_time") ? sentListening() : sentPlays();
}

// Hands the deletion of ids (checked integers) to the write queue; returns whether it is done
// already. One that waits is kept on disk until it is done (journalKey: kept already), so a quit
// meanwhile never lets the rows be sent again.
bool deleteRows(const QString& table, const QString& ids, QString journalKey = QString())
{
    if (ids.isEmpty())
        return true;
    QSet<qint64>& sent = sentOf(table);
    QList<qint64> rows;
    for (const QString& id : ids.split(QLatin1Char(',')))
        rows << id.toLongLong();
    for (qint64 id : qAsConst(rows))
        sent.insert(id);
    auto done = std::make_shared<bool>(false);
    auto key = std::make_shared<QString>(journalKey);
    StoreWriteQueue::instance()->enqueue(QStringLiteral("delete from %1 where id in (%2)").arg(table, ids), {},
                                         [&sent, rows, done, key] {
                                             for (qint64 id : rows)
                                                 sent.remove(id);
                                             *done = true;
                                             WaitingStoreWork::strike(*key);
                                         });
    if (!*done && key->isEmpty())
        *key = WaitingStoreWork::append(kWaitingDeletion,
                                        {{QStringLiteral("table"), table}, {QStringLiteral("ids"), ids}});
    return *done;
}

// Deletions an earlier process left waiting: done first (the ids grow only, so they name the
// same rows still), and until then those rows are in no batch.
void takeUpWaitingDeletions()
{
    // Once for each queue: rows that waited in one that went (with its store) are waiting on disk.
    static QPointer<StoreWriteQueue> takenUpFor;
    StoreWriteQueue* queue = StoreWriteQueue::instance();
    if (takenUpFor == queue)
        return;
    takenUpFor = queue;
    sentListening().clear();
    sentPlays().clear();
    for (const WaitingStoreWork::Entry& entry : WaitingStoreWork::pending(kWaitingDeletion)) {
        const QString table = entry.data.value(QStringLiteral("table")).toString();
        const QString ids = idList(entry.data.value(QStringLiteral("ids")).toString());
        if ((table != QLatin1String("listen_time") && table != QLatin1String("podcast_usage")) || ids.isEmpty()) {
            WaitingStoreWork::drop(
                kWaitingDeletion, entry,
                QStringLiteral("Tabelle \"%1\" oder ihre Ids unbekannt").arg(WaitingStoreWork::shown(table)));
            continue;
        }
        deleteRows(table, ids, entry.key);
    }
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
    takeUpWaitingDeletions();
    QJsonArray streams;
    QStringList streamRows;
    {
        QSqlQuery q;
        if (SqlExec::run(q, QStringLiteral("select id,stream_id,von,bis,durationconnect from listen_time%1 limit %2")
                                .arg(notSent(sentListening()))
                                .arg(Limit))) {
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
                q, QStringLiteral("select group_concat(id),podcast_id,count(podcast_id) from podcast_usage%1 group by "
                                  "podcast_id limit %2")
                       .arg(notSent(sentPlays()))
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
    // Through the write queue: a store the other process holds costs no busy wait, and the rows
    // are deleted once it is free; until then no upload sends them again.
    const bool streamsGone = deleteRows(QStringLiteral("listen_time"), streamIds);
    const bool playsGone = deleteRows(QStringLiteral("podcast_usage"), podcastIds);
    return streamsGone && playsGone;
}
