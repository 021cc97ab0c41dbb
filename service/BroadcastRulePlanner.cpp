/*
 * Keeps the rules of types 2 and 3 supplied with recordings, working on the store alone.
 * workItems() reads the active rules and names those that run short, one text each; planDates()
 * takes the JSON reply for one rule, stores each new date as a recording tied to that rule, and
 * retires the rule once a good reply names none. The two share no state but the database tables.
 */
#include "service/BroadcastRulePlanner.h"

#include "base/AsciiDate.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/DetailModel.h"
#include "data/InterfaceStatus.h"
#include "data/RowValue.h"
#include "data/SqlExec.h"
#include "data/broadcastsDataModel.h"

#include <QJsonArray>
#include <QSqlQuery>

namespace {
struct Rule
{
    QString id;
    QString type;
    QString broadcastId;
    QString startTime;
};
}

QStringList BroadcastRulePlanner::workItems(const QDateTime& now)
{
    QList<Rule> rules;
    {
        // The rules are read out whole inside this block, so this query is gone before the
        // counting queries below start.
        QSqlQuery q;
        q.prepare(QStringLiteral("select * from regularlocalRecordings where active = 1 and regular_type in (?,?)"));
        q.addBindValue(2);
        q.addBindValue(3);
        if (SqlExec::run(q)) {
            while (q.next()) {
                rules.append({q.value(QStringLiteral("id")).toString(),
                              q.value(QStringLiteral("regular_type")).toString(),
                              q.value(QStringLiteral("broadcast_id")).toString(),
                              q.value(QStringLiteral("startTime")).toString()});
            }
        }
    }

    QStringList items;
    for (const Rule& rule : qAsConst(rules)) {
        int count = 0;
        // Stays in use when the count fails or finds nothing, since MAX over no rows is NULL; a
        // failed count thus still yields an item.
        QString lastStart = rule.startTime;
        QSqlQuery q;
        q.prepare(
            QStringLiteral("select count(1),MAX(localRecordings.startTime) from localRecordings join "
                           "localRecording_regularLocalRecordings on "
                           "localRecording_regularLocalRecordings.regularLocalRecordingId = ? "
                           "AND localRecording_regularLocalRecordings.localRecordingId = localRecordings.id where "
                           "localRecordings.endTime > ?"));
        q.addBindValue(rule.id);
        q.addBindValue(AsciiDate::format(now, AsciiDate::storedFormat()));
        if (SqlExec::run(q) && q.next()) {
            count = q.value(0).toInt();
            if (count == 1)
                lastStart = q.value(1).toString();
        }
        if (count >= 2)
            continue;
        // Rule 7 of type 2 for broadcast 55, with one recording ahead that starts at
        // 20300105200000, gives "7,2,55###20300105200000".
        items << rule.id + QLatin1Char(',') + rule.type + QLatin1Char(',') + rule.broadcastId + QStringLiteral("###")
                     + lastStart;
    }
    return items;
}

int BroadcastRulePlanner::planDates(qint64 ruleId, const QJsonObject& reply, int status)
{
    const QJsonArray broadcasts = RowValue::arrayOrObject(reply.value(QStringLiteral("broadcast")));
    // A temporary holder, so the broadcast roles are read through an index.
    DetailModel<broadcastsDataModel> dates;
    int made = 0;
    for (const QJsonValue& b : broadcasts) {
        if (!b.isObject() || b.toObject().isEmpty())
            continue;
        // Appended before the lock is tried: a busy store then still leaves a row in dates, and
        // the rule is not mistaken below for one without further dates.
        const QModelIndex row = dates.append(b.toObject());
        // The date and its tie to the rule are stored together or not at all.
        DbTransaction tx;
        if (!tx.active())
            break; // the store is busy: the other dates wait for the next run
        const int newId = Database::instance()->_localRecordingFromBroadcast(row, QModelIndex());
        if (newId == 0)
            continue;
        Database::linkRecordingToRule(newId, ruleId);
        if (tx.commit())
            ++made;
    }
    // Another status leaves the rule active, as an empty reply then proves nothing. Empty objects
    // were skipped above and count as no date.
    if (dates.rowCount() == 0 && status == InterfaceStatus::Ok) {
        // The portal knows no further date.
        QSqlQuery q;
        q.prepare(QStringLiteral("update regularLocalRecordings set active = 0 where id = ?"));
        q.addBindValue(ruleId);
        SqlExec::run(q);
    }
    return made;
}
