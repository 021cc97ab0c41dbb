#include "service/DueRecordings.h"

#include "base/AsciiDate.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"
#include "data/StoreWriteQueue.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMddhhmmss");
}

QString DueRecordings::takeNext(const QDateTime& now, const QSet<QString>& running)
{
    const QString limit = AsciiDate::format(now.addSecs(LeadSeconds), kTimeFormat);
    // A read: it goes on while the other process holds the write lock.
    QSqlQuery q;
    q.prepare(QStringLiteral("select id,startTime from localRecordings where status in (0) AND startTime < ? "
                             "order by startTime ASC"));
    q.addBindValue(limit);
    if (!SqlExec::run(q))
        return QString();
    QString id;
    while (q.next()) {
        const QString candidate = q.value(0).toString();
        if (!running.contains(candidate)) {
            id = candidate;
            break;
        }
    }
    q.finish();
    if (id.isEmpty())
        return QString();
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("update localRecordings set status = :status where id = :id"),
        {{QStringLiteral(":status"), int(RecordingStatus::Running)}, {QStringLiteral(":id"), id}});
    return id;
}

QList<DueRecordings::Orphan> DueRecordings::orphaned(const QDateTime& now, const QSet<QString>& running)
{
    const QString limit = AsciiDate::format(now.addSecs(LeadSeconds), kTimeFormat);
    QSqlQuery q;
    q.prepare(QStringLiteral("select id,startTime,endTime from localRecordings where status in (1) AND startTime < ? "
                             "AND endTime > startTime order by startTime ASC"));
    q.addBindValue(limit);
    QList<Orphan> rows;
    if (!SqlExec::run(q))
        return rows;
    while (q.next()) {
        const QString id = q.value(0).toString();
        if (!running.contains(id))
            rows.append({id, AsciiDate::dateTime(q.value(1).toString(), kTimeFormat),
                         AsciiDate::dateTime(q.value(2).toString(), kTimeFormat)});
    }
    return rows;
}

void DueRecordings::settle(const QString& id, int status, std::function<void()> done)
{
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("update localRecordings set status = :status where id = :id AND status = :running"),
        {{QStringLiteral(":status"), status},
         {QStringLiteral(":id"), id},
         {QStringLiteral(":running"), int(RecordingStatus::Running)}},
        std::move(done));
}

void DueRecordings::returnToPlan(const QString& id, std::function<void()> done)
{
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("update localRecordings set status = 0 where id = :id AND status = 1"),
        {{QStringLiteral(":id"), id}}, std::move(done));
}

void DueRecordings::endedEarly(const QString& id, std::function<void()> done)
{
    // A recording without a file never received its stream. Queued behind the recording's own
    // file rows, so they count.
    StoreWriteQueue::instance()->enqueue(
        QStringLiteral("update localRecordings set status = case when exists (select 1 from localRecording_files "
                       "where localRecordingId = localRecordings.id) then :lost else :unreachable end "
                       "where id = :id AND status = :running"),
        {{QStringLiteral(":lost"), int(RecordingStatus::ConnectionLost)},
         {QStringLiteral(":unreachable"), int(RecordingStatus::StreamUnreachable)},
         {QStringLiteral(":id"), id},
         {QStringLiteral(":running"), int(RecordingStatus::Running)}},
        std::move(done));
}
