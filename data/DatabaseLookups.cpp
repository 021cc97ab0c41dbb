/*
 * Looks up the details of stations, broadcasts, podcasts and cloud recordings and answers by a
 * signal per kind. A request goes through a cache and a pending list for its kind: cached details
 * are emitted at once, otherwise one web request is sent and a timer polls the cache until the
 * reply slot has filled it. Reply slots therefore do not emit themselves; they store the index and
 * clear the pending id. Listeners must connect before they ask, as a cached answer comes during
 * the call. A lookup that fails may stay without a signal, so callers need their own time limit.
 */
#include "data/Database.h"

#include "base/PlayerDaemonBase.h"
#include "data/DownloadManager.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"
#include "data/WebActions.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>

namespace {
// The poll limit counts in this unit: 600 polls of 100 ms are 60 s. localRecordingFromBroadcast
// multiplies the limit by 100 for its own timeout, so the two must change together.
constexpr int kPollMs = 100;
// 60 s: well beyond the web interface's transfer timeout, after which a request has failed.
int gPollLimit = 600;

// The sender of a reply slot, or null when the slot was called otherwise.
DownloadManager* replyOf(QObject* sender)
{
    return qobject_cast<DownloadManager*>(sender);
}
}

int Database::detailPollLimit()
{
    return gPollLimit;
}

// At least one poll is kept: 0 or -5 becomes 1, and the lookup then gives up at its first poll,
// after 100 ms.
void Database::setDetailPollLimit(int polls)
{
    gPollLimit = qMax(1, polls);
}

// ---- static entry points: the store is made on first use

void Database::getStationDetails(QString id)
{
    instance()->_getStationDetails(id);
}

void Database::getBroadcastDetails(QString id)
{
    instance()->_getBroadcastDetails(id);
}

void Database::getPodcastDetails(QString id)
{
    instance()->_getPodcastDetails(id);
}

void Database::getCloudrecordingsDetails(QString id)
{
    instance()->_getCloudrecordingsDetails(id);
}

void Database::getLocalrecordingsDetails(QString id)
{
    instance()->_getLocalrecordingsDetails(id);
}

void Database::getLocalrecordingsDetails(QStringList ids)
{
    instance()->_getLocalrecordingsDetails(ids);
}

// ---- server-backed kinds

Database::ServerCache& Database::serverCache(DetailKind kind)
{
    switch (kind) {
    case DetailKind::Station:
        return m_stations;
    case DetailKind::Broadcast:
        return m_broadcasts;
    case DetailKind::Podcast:
        return m_podcasts;
    case DetailKind::CloudRecording:
        // Leaves the switch for the return below, which also gives the compiler a result on the
        // path after the switch.
        break;
    }
    return m_cloudRecordings;
}

void Database::emitDetail(DetailKind kind, const QModelIndex& index)
{
    switch (kind) {
    case DetailKind::Station:
        emit stationDetailResp(index);
        break;
    case DetailKind::Broadcast:
        emit broadcastDetailResp(index);
        break;
    case DetailKind::Podcast:
        emit podcastDetailResp(index);
        break;
    case DetailKind::CloudRecording:
        emit cloudrecordingsDetailResp(index);
        break;
    }
}

// Ids from 1 up are asked of the server; the others are the user's own stations. "4711" goes to
// the server, "-3" to the local table, and so does "abc", since toLongLong gives 0 for it.
void Database::_getStationDetails(QString id)
{
    if (id.toLongLong() >= 1) {
        requestDetail(DetailKind::Station, id);
        return;
    }
    // Own stations (ids 0 and below, and anything that is no number) live in the file.
    if (m_stations.pending.contains(id)) {
        schedulePoll(DetailKind::Station, id, 0);
        return;
    }
    if (m_stations.cache.contains(id)) {
        emit stationDetailResp(m_stations.cache.value(id));
        return;
    }
    cacheOwnStation(id);
    // Answered by the poll, as every uncached station; a missing row is not answered.
    schedulePoll(DetailKind::Station, id, 0);
}

// Own stations carry the negated row id: "-3" reads row 3 of rdb_user_stations. A failed query is
// treated like a missing row.
void Database::cacheOwnStation(const QString& id)
{
    QSqlQuery q;
    q.prepare(
        QStringLiteral("select id,name,homepage,genre_id,genre_txt,stream_url from rdb_user_stations where id = :id"));
    q.bindValue(QStringLiteral(":id"), -id.toLongLong());
    if (SqlExec::run(q)) {
        while (q.next()) {
            QJsonObject station;
            userStationQueryToJson(&q, &station);
        }
    }
}

void Database::_getBroadcastDetails(QString id)
{
    requestDetail(DetailKind::Broadcast, id);
}

void Database::_getPodcastDetails(QString id)
{
    requestDetail(DetailKind::Podcast, id);
}

// True says only that the request was accepted; the details come by cloudrecordingsDetailResp.
bool Database::requestCloudRecordingDetails(const QString& id)
{
    _getCloudrecordingsDetails(id);
    return true;
}

void Database::_getCloudrecordingsDetails(QString id)
{
    requestDetail(DetailKind::CloudRecording, id);
}

// Answers from the cache, joins a request under way or sends a new one. The pending list is asked
// first, so an id being fetched anew waits for the reply even if an older index is cached.
void Database::requestDetail(DetailKind kind, const QString& id)
{
    ServerCache& c = serverCache(kind);
    // No second request is sent, but the call gets a poll of its own. Two calls for one id thus
    // lead to one request and two signals.
    if (c.pending.contains(id)) {
        schedulePoll(kind, id, 0);
        return;
    }
    if (c.cache.contains(id)) {
        emitDetail(kind, c.cache.value(id));
        return;
    }
    // Entered before the request starts: a poll that finds the id neither cached nor pending takes
    // the lookup as failed.
    c.pending.append(id);
    auto* request = new DownloadManager();
    request->setParent(this); // deleted by the reply slot, or with the store before the reply
    // The reply slot drops the requested id from the pending list by this tag, also when
    // the reply fails or names another id.
    request->requestTag = id;
    QJsonObject body;
    switch (kind) {
    case DetailKind::Station:
        connect(request, &DownloadManager::downloadReady, this, &Database::onRecentChannelResp);
        body = WebActions::stationDetail(id);
        break;
    case DetailKind::Broadcast:
        connect(request, &DownloadManager::downloadReady, this, &Database::onRecentBroadcastResp);
        body = WebActions::broadcastDetail(id);
        break;
    case DetailKind::Podcast:
        connect(request, &DownloadManager::downloadReady, this, &Database::onPodcastDetailResp);
        body = WebActions::podcastDetails(id);
        break;
    case DetailKind::CloudRecording:
        connect(request, &DownloadManager::downloadReady, this, &Database::onRecentCloudrecordingResp);
        body = WebActions::recordingDetail(id);
        break;
    }
    request->doRequest(body);
    schedulePoll(kind, id, 0);
}

// Arms a single poll; polls is the number already made. The store is the timer's context, so
// nothing runs after its destruction.
void Database::schedulePoll(DetailKind kind, const QString& id, int polls)
{
    ++m_waitingPolls;
    QTimer::singleShot(kPollMs, this, [this, kind, id, polls] {
        // Counted down before the poll, which may arm the next one and count up again;
        // m_waitingPolls thus equals the number of timers outstanding.
        --m_waitingPolls;
        pollDetail(kind, id, polls + 1);
    });
}

// One step of the wait: emit the answer, end silently or arm the next step. The cache comes first
// because a reply fills it and clears the pending id together.
void Database::pollDetail(DetailKind kind, const QString& id, int polls)
{
    ServerCache& c = serverCache(kind);
    if (c.cache.contains(id)) {
        emitDetail(kind, c.cache.value(id));
        return;
    }
    // Neither cached nor pending: the request failed or answered another id, or an own
    // station has no row. That call gets no answer.
    if (!c.pending.contains(id))
        return;
    // Dropping the id lets a later call send a new request. Other readers of the same id then end
    // at the test above, at their next poll. A reply that still arrives is cached all the same.
    if (polls >= gPollLimit) {
        c.pending.removeAll(id);
        PlayerDaemonBase::AddToLog(QStringLiteral("no details for ") + id + QStringLiteral(", lookup given up"));
        return;
    }
    schedulePoll(kind, id, polls);
}

// Caches the index under the id the reply names and, if it is the same id spelled otherwise, under
// the requested one. An empty requestedId stands for a detail that no request is tied to.
void Database::storeDetailReply(DetailKind kind, const QString& requestedId, const QModelIndex& index)
{
    ServerCache& c = serverCache(kind);
    const QString rowId = index.data(kalvoroDataModel::IdRole).toString();
    c.cache.insert(rowId, index);
    // The answer to this request, even when it spells the id another way ("4711.0" for "4711"):
    // the waiting reader asks the cache by the id it sent.
    if (!requestedId.isEmpty() && requestedId != rowId && DetailKey::same(requestedId, rowId))
        c.cache.insert(requestedId, index);
    // Both spellings are cleared. If the reply named a different id, the requested one is now
    // neither cached nor pending, and its poll ends without an answer.
    c.pending.removeAll(rowId);
    c.pending.removeAll(requestedId);
}

void Database::onRecentChannelResp()
{
    DownloadManager* request = replyOf(sender());
    if (!request)
        return;
    // Deferred because this slot runs inside the request's own signal; error, tag and response
    // stay readable until the slot returns.
    request->deleteLater();
    if (request->error) {
        m_stations.pending.removeAll(request->requestTag);
        return;
    }
    const QJsonObject station = request->response.object();
    storeDetailReply(DetailKind::Station, request->requestTag,
                     m_stationModel.put(RowValue::textOrNumber(station, QStringLiteral("id")), station));
}

void Database::onRecentBroadcastResp()
{
    DownloadManager* request = replyOf(sender());
    if (!request)
        return;
    request->deleteLater();
    if (request->error) {
        m_broadcasts.pending.removeAll(request->requestTag);
        return;
    }
    // The details sit in an inner object; a reply without it gives an empty object.
    const QJsonObject broadcast = request->response.object().value(QStringLiteral("broadcast")).toObject();
    const QModelIndex index = addBroadcastDetail(broadcast);
    // addBroadcastDetail stores without a requested id and clears only the widened key, so the id
    // as it was sent is cleared here.
    m_broadcasts.pending.removeAll(request->requestTag);
    Q_UNUSED(index)
}

// Stores a broadcast under its widened key and returns its index. The object is taken by value
// because the id of an already planned recording is added to it before it goes into the model.
QModelIndex Database::addBroadcastDetail(QJsonObject broadcast)
{
    const QString key = WebActions::widenBroadcastKey(RowValue::textOrNumber(broadcast, QStringLiteral("id")));
    const QString localId = getLocalRecordingIdByBroadcastId(key);
    if (localId != QLatin1String("-1"))
        broadcast.insert(QStringLiteral("localRecordingId"), localId);
    const QModelIndex index = m_broadcastModel.put(key, broadcast);
    storeDetailReply(DetailKind::Broadcast, QString(), index);
    return index;
}

void Database::onPodcastDetailResp()
{
    DownloadManager* request = replyOf(sender());
    if (!request)
        return;
    request->deleteLater();
    const QString tag = request->requestTag;
    // Unlike the other kinds, a failed podcast lookup is answered: the stub is cached under the
    // requested id and the next poll emits it. It stays cached, so later calls get it without a
    // new request.
    if (request->error) {
        // A stub holding only the id answers the waiting readers.
        bool ok = false;
        const qint64 id = tag.toLongLong(&ok);
        // JSON numbers are doubles, so "815" becomes 815.0; a tag that is no number gives 0.
        const QModelIndex index = m_podcastModel.put(tag, QJsonObject{{QStringLiteral("id"), ok ? double(id) : 0.0}});
        m_podcasts.cache.insert(tag, index);
        m_podcasts.pending.removeAll(tag);
        return;
    }
    const QJsonObject podcast = request->response.object();
    storeDetailReply(DetailKind::Podcast, tag,
                     m_podcastModel.put(RowValue::textOrNumber(podcast, QStringLiteral("id")), podcast));
}

void Database::onRecentCloudrecordingResp()
{
    DownloadManager* request = replyOf(sender());
    if (!request)
        return;
    request->deleteLater();
    if (request->error) {
        m_cloudRecordings.pending.removeAll(request->requestTag);
        return;
    }
    const QJsonObject recording = request->response.object().value(QStringLiteral("recording")).toObject();
    storeDetailReply(DetailKind::CloudRecording, request->requestTag,
                     m_cloudRecordingModel.put(RowValue::textOrNumber(recording, QStringLiteral("id")), recording));
}

// ---- cache reads and removals

QModelIndex Database::getPodcastDetailsFromHash(QString id)
{
    return m_podcasts.cache.value(id);
}

QModelIndex Database::getCloudRecordingDetailsFromHash(QString id)
{
    // An unknown id gives an invalid index and starts no request; saveRecordingAsLokal tests for
    // that.
    return m_cloudRecordings.cache.value(id);
}

void Database::removeStationFromHash(QString id)
{
    // With the entry gone, the next lookup fetches the station again, from the server or from the
    // user's table.
    m_stations.cache.remove(id);
}

void Database::removeBroadcastFromHash(QString id)
{
    m_broadcasts.cache.remove(id);
}

void Database::removeCloudRecordingFromHash(QString id)
{
    m_cloudRecordings.cache.remove(id);
}

void Database::removeLocalPodcastFromHash(QString id)
{
    m_localPodcastCache.remove(id);
}

// Signals the change itself, whereas clearLocalRecordingHash does not and leaves that to its
// caller, as deleteLocalRecording does.
void Database::removeLocalRecordingFromHash(QString id)
{
    m_localRecordingCache.remove(id);
    emit localRecordingChanged();
}

void Database::clearLocalRecordingHash()
{
    m_localRecordingCache.clear();
}

// The line break keeps the parts of the key apart: "ab" with "c" and "a" with "bc" would otherwise
// give the same key.
QModelIndex Database::getIndexFromExternUrl(QString name, QString url)
{
    return m_externUrlModel.put(name + QLatin1Char('\n') + url,
                                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("url"), url}});
}

// Finds the writable model behind an index, since index.model() gives only a const pointer. Null
// is returned for an invalid index and for models not in the list; the one for extern urls is not
// in it.
QAbstractItemModel* Database::ownDetailModel(const QModelIndex& index)
{
    const QAbstractItemModel* model = index.model();
    if (!model || !index.isValid())
        return nullptr;
    for (QAbstractItemModel* own :
         std::initializer_list<QAbstractItemModel*>{&m_stationModel, &m_broadcastModel, &m_cloudRecordingModel,
                                                    &m_localRecordingModel, &m_podcastModel, &m_localPodcastModel}) {
        if (own == model)
            return own;
    }
    return nullptr;
}

// Writes only to the store's own detail models; an index of another model is ignored without a
// message.
void Database::setModelData(QModelIndex index, QVariant value, int role)
{
    if (QAbstractItemModel* model = ownDetailModel(index))
        model->setData(index, value, role);
}
