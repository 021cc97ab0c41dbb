// Broadcast-following rules: the one-shot request of a new rule and its answer.
#include "service/PlayerDaemon.h"

#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/DetailModel.h"
#include "data/DownloadManager.h"
#include "data/InterfaceStatus.h"
#include "data/WebActions.h"
#include "models/RowValue.h"
#include "models/broadcastsDataModel.h"

#include <QJsonArray>
#include <QSqlQuery>

void PlayerDaemon::manuelUpdateBroadcastPeriodicalRecording(QString regularRecordingId, QString broadcast_id,
                                                             int regularType)
{
    auto* request = new DownloadManager();
    connect(request, SIGNAL(downloadReady()), this, SLOT(onUpdateBroadcastPeriodicalRecordings()));
    request->requestTag = regularRecordingId;
    request->doRequest(WebActions::broadcastNextDates(broadcast_id, regularType == 2 ? 2 : 3));
}

void PlayerDaemon::onUpdateBroadcastPeriodicalRecordings()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    --broadcastRequestsPending;
    const QJsonObject reply = request->response.object();
    const bool failed = request->error;
    // A reply that is no JSON object reads -1 and leaves the rule as it is.
    const int status = InterfaceStatus::read(request);
    bool idOk = false;
    const qint64 ruleId = request->requestTag.toLongLong(&idOk);
    request->deleteLater();

    if (!failed && idOk) {
        const QJsonArray broadcasts = RowValue::arrayOrObject(reply.value(QStringLiteral("broadcast")));
        // A temporary holder, so the broadcast roles are read through an index.
        DetailModel<broadcastsDataModel> dates;
        for (const QJsonValue& b : broadcasts) {
            if (!b.isObject() || b.toObject().isEmpty())
                continue;
            const QModelIndex row = dates.append(b.toObject());
            const int newId = Database::instance()->_localRecordingFromBroadcast(row, QModelIndex());
            if (newId == 0)
                continue;
            DbTransaction tx;
            QSqlQuery link;
            link.prepare(QStringLiteral("insert into localRecording_regularLocalRecordings (localRecordingId,"
                                        "regularLocalRecordingId) values (:id,:regId)"));
            link.bindValue(QStringLiteral(":id"), newId);
            link.bindValue(QStringLiteral(":regId"), ruleId);
            link.exec();
            QSqlQuery group;
            group.prepare(QStringLiteral("update localRecordings set groupId = ? where id = ?"));
            group.addBindValue(-ruleId);
            group.addBindValue(newId);
            group.exec();
        }
        if (dates.rowCount() == 0 && status == InterfaceStatus::Ok) {
            // The portal knows no further date.
            QSqlQuery q;
            q.prepare(QStringLiteral("update regularLocalRecordings set active = 0 where id = ?"));
            q.addBindValue(ruleId);
            q.exec();
        }
    }
    if (broadcastRequestsPending < 0)
        deleteLater();
}
