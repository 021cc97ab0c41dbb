// Broadcast-following rules: the recorder's requests for every rule of a cycle, the one-shot
// request of a new rule, and their answers.
#include "service/PlayerDaemon.h"

#include "base/Clock.h"
#include "data/DownloadManager.h"
#include "data/InterfaceStatus.h"
#include "data/WebActions.h"
#include "service/BroadcastRulePlanner.h"

#include <QTimer>

namespace {
// Requests of the recorder in flight at most; the load on the portal, not a lock.
constexpr int kMaxInFlight = 2;
constexpr int kRetryMs = 100;
}

void PlayerDaemon::updateBroadcastPeriodicalRecordings()
{
    broadcastRuleQueue << BroadcastRulePlanner::workItems(Clock::now());
    if (!broadcastRuleQueue.isEmpty())
        DoUpdateBroadcastPeriodicalRecordings();
}

void PlayerDaemon::DoUpdateBroadcastPeriodicalRecordings()
{
    if (broadcastRequestsPending >= kMaxInFlight) {
        QTimer::singleShot(kRetryMs, this, &PlayerDaemon::DoUpdateBroadcastPeriodicalRecordings);
        return;
    }
    if (broadcastRuleQueue.isEmpty())
        return;
    ++broadcastRequestsPending;
    const QStringList item = broadcastRuleQueue.takeFirst().split(QLatin1Char(','));
    auto* request = new DownloadManager();
    connect(request, &DownloadManager::downloadReady, this, &PlayerDaemon::onUpdateBroadcastPeriodicalRecordings);
    request->requestTag = item.value(0);
    request->doRequest(WebActions::broadcastNextDates(item.value(2), item.value(1).toInt() == 2 ? 2 : 3));
    if (!broadcastRuleQueue.isEmpty())
        DoUpdateBroadcastPeriodicalRecordings();
}

void PlayerDaemon::manuelUpdateBroadcastPeriodicalRecording(QString regularRecordingId, QString broadcast_id,
                                                            int regularType)
{
    auto* request = new DownloadManager();
    connect(request, &DownloadManager::downloadReady, this, &PlayerDaemon::onUpdateBroadcastPeriodicalRecordings);
    request->requestTag = regularRecordingId;
    request->doRequest(WebActions::broadcastNextDates(broadcast_id, regularType == 2 ? 2 : 3));
}

void PlayerDaemon::onUpdateBroadcastPeriodicalRecordings()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    --broadcastRequestsPending;
    const bool failed = request->error;
    // A reply that is no JSON object reads -1 and leaves the rule as it is. This answer's status is
    // its "status" alone: a "result" beside it says nothing about the rule.
    const QJsonObject reply = request->response.object();
    const int status = request->response.isObject() ? reply.value(QLatin1String("status")).toInt()
                                                    : int(InterfaceStatus::TransportError);
    bool idOk = false;
    const qint64 ruleId = request->requestTag.toLongLong(&idOk);
    request->deleteLater();

    // A failed request changes nothing; the next cycle asks again.
    if (!failed && idOk)
        BroadcastRulePlanner::planDates(ruleId, reply, status);
    // Only the one-shot instance, which starts below zero, gets here.
    if (broadcastRequestsPending < 0)
        deleteLater();
}
