/*
 * Reads the details of local recordings and subscribed podcasts from the database, turns them into
 * JSON and keeps them as model rows whose indexes are cached by id. A cached id is answered
 * without a query; otherwise the row is read, put into the model, cached and announced by a
 * signal. Podcast entries expire after a fixed time, while recording entries have no timer here.
 */
#include "data/Database.h"

#include "base/AsciiDate.h"
#include "data/LocalPodcastRow.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"

#include <QDate>
#include <QJsonArray>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace {
// A subscribed podcast's details are read from the file again after this long.
constexpr int kLocalPodcastCacheMs = 9000;
}

// ---- local recordings

void Database::_getLocalrecordingsDetails(QString id)
{
    // With no expiry, code that changes a stored recording has to drop its entry, as
    // fillTimerSlotStation does after writing the station name.
    if (m_localRecordingCache.contains(id)) {
        emit localrecordingsDetailResp(m_localRecordingCache.value(id));
        return;
    }
    QSqlQuery q;
    // The left join keeps recordings that belong to no group; their groupId is then null.
    q.prepare(QStringLiteral(
        "select 1 as anzItemsInGroup,id as itemIdsInGroup,id,recording_id, status, channelId, channelName, startTime, "
        "endTime, preTime, postTime,title, description, format,localRecording_regularLocalRecordings."
        "regularLocalRecordingId as groupId,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,genreIds,"
        "currentPart,numberOfParts from localRecordings left join localRecording_regularLocalRecordings on "
        "localRecording_regularLocalRecordings.localRecordingId = localRecordings.id where id = :id"));
    q.bindValue(QStringLiteral(":id"), id);
    // On a failed query or an unknown id nothing is cached and no signal is sent, so the next
    // request queries again.
    if (!SqlExec::run(q) || !q.next())
        return;
    QJsonObject recording;
    localRecordingQueryToJson(&q, &recording);
    // The result set is released before the file lookup starts, as the row has already been copied
    // to JSON.
    q.finish();
    QJsonArray files;
    for (const QString& file : getRecordingFilesFromRecording(id))
        files.append(QJsonObject{{QStringLiteral("file"), file}});
    recording.insert(QStringLiteral("files"), files);

    const QModelIndex index = m_localRecordingModel.put(id, recording);
    // Cached before the signal, so a slot that asks for the same id again gets the cached index
    // instead of starting another read.
    m_localRecordingCache.insert(id, index);
    emit localrecordingsDetailResp(index);
}

void Database::_getLocalrecordingsDetails(QStringList ids)
{
    // Each id is answered by its own signal, and one that cannot be read does not stop the rest.
    for (const QString& id : ids)
        _getLocalrecordingsDetails(id);
}

QModelIndex Database::getLocalRecordingDetailsFromHash(QString id)
{
    // A miss loads the entry and so also emits localrecordingsDetailResp; a hit is returned
    // silently. If loading fails, the lookup below yields an invalid index.
    if (!m_localRecordingCache.contains(id))
        _getLocalrecordingsDetails(id);
    return m_localRecordingCache.value(id);
}

// ---- subscribed podcasts

QJsonObject Database::localPodcastJson(const QString& id, int first, int count)
{
    // Returns the podcast with one page of its episodes: first 20 and count 20 give the 21st to
    // 40th newest. folgen_count in the query covers all stored episodes, not just the page. An
    // unknown id gives an empty object without an episodeList.
    QSqlQuery podcasts;
    podcasts.prepare(QStringLiteral(
        "select id, url, (select count(1) from podcasts_folgen where podcast_id = podcasts.id) as folgen_count, "
        "title, description, homepage, channel_id,sprache_id, logo,creationtime,ratingsum,ratingcount,autor,"
        "genreText from podcasts where id = :id"));
    podcasts.bindValue(QStringLiteral(":id"), id);
    QSqlQuery episodes;
    // rowid settles the order of episodes with the same datum, so that consecutive pages neither
    // repeat nor skip one while the table is unchanged.
    episodes.prepare(QStringLiteral(
        "select podcast_id,titel, description, enclosure_url, enclosure_size,datei_pfad, listen_count,datum,"
        "mark_for_removal from podcasts_folgen where podcast_id = :id order by datum desc, rowid limit :count offset "
        ":first"));

    QJsonObject podcast;
    if (SqlExec::run(podcasts)) {
        while (podcasts.next()) {
            localPodcastQueryToJson(&podcasts, &podcast);
            QJsonArray list;
            episodes.bindValue(QStringLiteral(":id"), id);
            episodes.bindValue(QStringLiteral(":count"), count);
            episodes.bindValue(QStringLiteral(":first"), first);
            if (SqlExec::run(episodes)) {
                while (episodes.next()) {
                    QJsonObject episode;
                    localPodcastFolgenQueryToJson(&episodes, &episode);
                    list.append(episode);
                }
            }
            // A failed episode query still leaves the podcast usable, with an empty list.
            podcast.insert(QStringLiteral("episodeList"), QJsonObject{{QStringLiteral("episode"), list}});
        }
    }
    return podcast;
}

QModelIndex Database::getLocalPodcastDetails(QString id)
{
    // A hit emits the signal too, so listeners are served either way, but it does not extend the
    // entry's lifetime.
    if (m_localPodcastCache.contains(id)) {
        const QModelIndex cached = m_localPodcastCache.value(id);
        emit podcastDetailResp(cached);
        return cached;
    }
    const QJsonObject podcast = localPodcastJson(id);
    // An id that is not subscribed is answered with an empty row.
    // Read again, the id keeps its one row: the row is replaced, readers' indexes stay valid.
    const QModelIndex index = m_localPodcastModel.put(id, podcast);
    m_localPodcastCache.insert(id, index);
    // The stamp ties the timer below to this load. If an entry is loaded at 0 s, removed and
    // loaded again at 5 s, the timer due at 9 s finds a newer stamp and does nothing; the second
    // entry goes at 14 s.
    const quint64 stamp = ++m_localPodcastStamp;
    m_localPodcastStamps.insert(id, stamp);
    emit podcastDetailResp(index);

    // The recorder refreshes episodes in the file; read them again after a while. Only this
    // entry expires: a newer one (after a removal) keeps its own time.
    QTimer::singleShot(kLocalPodcastCacheMs, this, [this, id, stamp] {
        if (m_localPodcastStamps.value(id) == stamp) {
            // Just the cache entry goes. The model row stays until the next call replaces its
            // content.
            m_localPodcastCache.remove(id);
            m_localPodcastStamps.remove(id);
        }
    });
    return index;
}

void Database::localPodcastQueryToJson(QSqlQuery* query, QJsonObject* json)
{
    if (query && json)
        LocalPodcastRow::toJson(*query, json);
}

void Database::localPodcastFolgenQueryToJson(QSqlQuery* query, QJsonObject* json)
{
    if (!query || !json)
        return;
    // One record per row (it carries the row's values): a record per column made reading a long
    // episode list several times slower.
    const QSqlRecord q = query->record();
    // Null columns become 0 or an empty string, so the keys are present for every episode.
    json->insert(QStringLiteral("podcast_id"), q.value(QLatin1String("podcast_id")).toInt());
    json->insert(QStringLiteral("title"), q.value(QLatin1String("titel")).toString());
    json->insert(QStringLiteral("description"), q.value(QLatin1String("description")).toString());
    json->insert(QStringLiteral("url"), q.value(QLatin1String("enclosure_url")).toString());
    json->insert(QStringLiteral("enclosure_size"), q.value(QLatin1String("enclosure_size")).toInt());
    json->insert(QStringLiteral("datei_pfad"), q.value(QLatin1String("datei_pfad")).toString());
    json->insert(QStringLiteral("listen_count"), q.value(QLatin1String("listen_count")).toInt());
    const QString datum = q.value(QLatin1String("datum")).toString();
    const QDate date = RowValue::isoDay(datum);
    // A day is passed on only if the stored text is exactly 10 characters long, like "2024-03-05".
    // With a time added, as in "2024-03-05 10:00", it has 16 and the date is left empty.
    json->insert(QStringLiteral("date"), date.isValid() && datum.size() == 10
                                             ? AsciiDate::format(date, QStringLiteral("yyyy-MM-dd"))
                                             : QString());
}
