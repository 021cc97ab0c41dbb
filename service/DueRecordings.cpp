#include "service/DueRecordings.h"

#include "data/DbTransaction.h"
#include "data/SqlExec.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMddhhmmss");
}

QString DueRecordings::takeNext(const QDateTime& now)
{
    const QString limit = now.addSecs(LeadSeconds).toString(kTimeFormat);
    // The window writes the same table; select and mark under one write lock.
    DbTransaction tx;
    QSqlQuery q;
    q.prepare(QStringLiteral("select id,startTime from localRecordings where status in (0) AND startTime < ? "
                             "order by startTime ASC LIMIT 1"));
    q.addBindValue(limit);
    if (!SqlExec::run(q) || !q.next())
        return QString();
    const QString id = q.value(0).toString();
    q.finish();
    QSqlQuery mark;
    mark.prepare(QStringLiteral("update localRecordings set status = ? where id = ?"));
    mark.addBindValue(1);
    mark.addBindValue(id);
    SqlExec::run(mark);
    tx.commit();
    return id;
}

void DueRecordings::returnToPlan(const QString& id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("update localRecordings set status = 0 where id = ? AND status = 1"));
    q.addBindValue(id);
    SqlExec::run(q);
}

void DueRecordings::finish(const QString& id, const QDateTime& now)
{
    QSqlQuery q;
    // A recording without a file never received its stream.
    q.prepare(QStringLiteral("update localRecordings set status = case when exists (select 1 from "
                             "localRecording_files where localRecordingId = localRecordings.id) then 2 else -2 end, "
                             "endTime = ? where id = ? AND status = 1"));
    q.addBindValue(now.toString(kTimeFormat));
    q.addBindValue(id);
    SqlExec::run(q);
}
