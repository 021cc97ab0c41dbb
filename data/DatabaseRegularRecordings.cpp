#include "data/Database.h"

#include "data/SqlExec.h"
#include "data/kalvoroDataModel.h"

#include <QSqlQuery>

#include <cstdlib>

void Database::removeRegularRecordingFromLocalRecording(QModelIndex index)
{
    // A list row of a rule answers the negated rule id; a detail row carries the rule id
    // of its link as it is. Either way the magnitude is the rule.
    const qint64 ruleId = std::llabs(index.data(kalvoroDataModel::GroupIdRole).toLongLong());
    if (ruleId == 0)
        return;
    QSqlQuery q;
    q.prepare(QStringLiteral("update regularLocalRecordings set active = 0 where id = :id"));
    q.bindValue(QStringLiteral(":id"), ruleId);
    SqlExec::run(q);
    q.finish();
    cleanupRegularRecording(ruleId);
}

void Database::cleanupRegularRecording(QVariant ruleId)
{
    bool ok = false;
    const qint64 id = ruleId.toLongLong(&ok);
    if (!ok)
        return;
    QSqlQuery count;
    count.prepare(QStringLiteral(
        "select count(*) from localRecording_regularLocalRecordings where regularLocalRecordingId = :id"));
    count.bindValue(QStringLiteral(":id"), id);
    if (!SqlExec::run(count) || !count.next() || count.value(0).toInt() != 0)
        return;
    count.finish();
    QSqlQuery del;
    // The count again inside the delete: a link the other process adds meanwhile keeps the rule.
    del.prepare(QStringLiteral("delete from regularLocalRecordings where id = :id and not exists (select 1 from "
                               "localRecording_regularLocalRecordings where regularLocalRecordingId = :link)"));
    del.bindValue(QStringLiteral(":id"), id);
    del.bindValue(QStringLiteral(":link"), id);
    SqlExec::run(del);
}

void Database::onDaemonUpdatedLocalRecording()
{
    emit localRecordingChanged();
}
