#include "data/RecordingRowWrites.h"

#include "data/RecordingStatus.h"
#include "data/StoreWriteQueue.h"

#include <QVariantMap>

namespace {
const QString kStillRunning = QStringLiteral(" where id = :id AND status = :running");

QVariantMap rowValues(const QString& id)
{
    return {{QStringLiteral(":id"), id}, {QStringLiteral(":running"), int(RecordingStatus::Running)}};
}
}

void RecordingRowWrites::addFile(const QString& id, const QString& filename, int index)
{
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("insert into localRecording_files (localRecordingId,filename,index_nr) select :id,:filename,"
                       ":number where not exists (select 1 from localRecording_files where filename = :known)"),
        {{QStringLiteral(":id"), id.toLongLong()},
         {QStringLiteral(":filename"), filename},
         {QStringLiteral(":number"), index},
         {QStringLiteral(":known"), filename}});
}

void RecordingRowWrites::finish(const QString& id, int status, std::function<void()> done)
{
    QVariantMap values = rowValues(id);
    values.insert(QStringLiteral(":status"), status);
    StoreWriteQueue::instance()->enqueue(QStringLiteral("update localRecordings set status = :status") + kStillRunning,
                                         values, std::move(done));
}

void RecordingRowWrites::finishWithEnd(const QString& id, int status, const QString& endTime,
                                       std::function<void()> done)
{
    QVariantMap values = rowValues(id);
    values.insert(QStringLiteral(":status"), status);
    values.insert(QStringLiteral(":end"), endTime);
    StoreWriteQueue::instance()->enqueue(QStringLiteral("update localRecordings set status = :status, endTime = :end")
                                             + kStillRunning,
                                         values, std::move(done));
}

void RecordingRowWrites::finishStoppedEarly(const QString& id, std::function<void()> done)
{
    QVariantMap values = rowValues(id);
    values.insert(QStringLiteral(":lost"), int(RecordingStatus::ConnectionLost));
    values.insert(QStringLiteral(":unreachable"), int(RecordingStatus::StreamUnreachable));
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("update localRecordings set status = case when exists (select 1 from localRecording_files "
                       "where localRecordingId = localRecordings.id) then :lost else :unreachable end")
            + kStillRunning,
        values, std::move(done));
}
