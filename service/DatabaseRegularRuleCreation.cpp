// The store's two rule creators. They reach into the recorder (the expansion of weekly and
// monthly rules, the one-shot request for a broadcast's dates), so they belong to the recorder
// library: whoever calls them links halvana_service, and the store library stays free of it.
#include "data/Database.h"

#include "base/PlayerMainBase.h"
#include "data/DbTransaction.h"
#include "data/SqlExec.h"
#include "data/kalvoroDataModel.h"
#include "service/PlayerDaemon.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Each name serves twice: as a field of the row readTemplate() selects and, with a colon in front,
// as a placeholder in both rule inserts. A column added here must be added to that select and to
// both inserts as well.
const char* const kTemplateColumns[] = {
    "recording_id", "status",        "channelId",   "channelName", "startTime",   "endTime",       "preTime",
    "postTime",     "title",         "description", "format",      "groupId",     "broadcast_id",  "bild",
    "bild_quelle",  "bild_fotograf", "genreText",   "genreIds",    "currentPart", "numberOfParts",
};

// A copy of the recording's row that outlives the query it came from. The row may be used only
// when found is true.
struct RuleTemplate
{
    bool found = false;
    QSqlRecord row;
    // A column the row does not have reads as empty text rather than as an error.
    QString text(const char* column) const { return row.value(QLatin1String(column)).toString(); }
};

RuleTemplate readTemplate(qint64 recId)
{
    RuleTemplate t;
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "select id,recording_id, status, channelId, channelName, startTime, endTime, preTime, postTime,title, "
        "description, format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,genreIds,currentPart,"
        "numberOfParts from localRecordings where id = :id"));
    q.bindValue(QStringLiteral(":id"), recId);
    // A failed query and an unknown id look the same to the callers: found stays false.
    if (SqlExec::run(q) && q.next()) {
        t.found = true;
        t.row = q.record();
    }
    return t;
}

// The template's columns, as text, into the rule insert.
void bindTemplate(QSqlQuery& q, const RuleTemplate& t)
{
    for (const char* column : kTemplateColumns)
        q.bindValue(QLatin1Char(':') + QLatin1String(column), t.text(column));
}

// Group id of the rule, its logo, the template's link and group id.
void tieTemplateToRule(qint64 recId, qint64 ruleId)
{
    // The insert carried over the template's group id, because the rule's own id is known only
    // afterwards; this puts the rule's own group in its place.
    QSqlQuery q;
    q.prepare(QStringLiteral("update regularLocalRecordings set groupId = ? where id = ?"));
    // Rule 12 gets group -12, the same number its logo is stored under below.
    q.addBindValue(-ruleId);
    q.addBindValue(ruleId);
    SqlExec::run(q);

    QSqlQuery logo;
    logo.prepare(QStringLiteral("select logo from localRecordingLogos where localRecordingId = :id"));
    logo.bindValue(QStringLiteral(":id"), recId);
    // A template without a logo is no error: the copy is left out and the link is still made.
    if (SqlExec::run(logo) && logo.next()) {
        const QByteArray bytes = logo.value(0).toByteArray();
        // The bytes are held already, so the select is released before the insert into the same
        // table.
        logo.finish();
        QSqlQuery copy;
        copy.prepare(QStringLiteral("insert into localRecordingLogos (localRecordingId,logo) values (:id,:logo)"));
        // Logos of rules and of recordings share this column; the minus sign marks the entry as a
        // rule's, so rule 12 does not take the place of recording 12.
        copy.bindValue(QStringLiteral(":id"), -ruleId);
        copy.bindValue(QStringLiteral(":logo"), bytes);
        SqlExec::run(copy);
    }

    Database::linkRecordingToRule(recId, ruleId);
}

// An invalid index has no data, and its empty text does not parse as a number: the result is 0, as
// for any other text that is no integer.
qint64 recordingIdOf(const QModelIndex& index)
{
    bool ok = false;
    const qint64 id = index.data(kalvoroDataModel::IdRole).toString().toLongLong(&ok);
    return ok ? id : 0;
}
}

// Copies the recording behind index into a new active rule with its days and weeks, ties the two
// together, and then has the rules expanded into recordings. True only when the insert gave a
// positive id and the commit succeeded.
bool Database::createRegularRecordingFromLocalRecording(QModelIndex index, QList<int> days, int weeks, regularType type)
{
    const qint64 recId = recordingIdOf(index);
    bool stored = false;
    {
        // Lives only in this block, so the transaction is over before the expansion below works on
        // the store.
        DbTransaction tx;
        // Without the lock nothing of this action runs, the expansion neither.
        if (!tx.active())
            return false;
        const RuleTemplate t = readTemplate(recId);
        if (t.found) {
            // Days 1 and 3 are stored as the text "1,3"; an empty list gives empty text.
            QStringList dayTexts;
            for (int day : qAsConst(days))
                dayTexts << QString::number(day);
            QSqlQuery q;
            q.prepare(QStringLiteral(
                "insert into regularLocalRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
                "preTime,postTime,title,description,format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,"
                "genreText,genreIds,currentPart,numberOfParts,regular_days,regular_details,regular_type,active) "
                "values (:recording_id,:status,:channelId,:channelName,:startTime,:endTime,:preTime,:postTime,"
                ":title,:description,:format,:groupId,:broadcast_id,:bild,:bild_quelle,:bild_fotograf,:genreText,"
                ":genreIds,:currentPart,:numberOfParts,:regular_days,:regular_details,:regular_type,1)"));
            bindTemplate(q, t);
            q.bindValue(QStringLiteral(":regular_days"), dayTexts.join(QLatin1Char(',')));
            q.bindValue(QStringLiteral(":regular_details"), weeks);
            q.bindValue(QStringLiteral(":regular_type"), int(type));
            if (SqlExec::run(q)) {
                const qint64 ruleId = q.lastInsertId().toLongLong();
                if (ruleId > 0) {
                    tieTemplateToRule(recId, ruleId);
                    stored = true;
                }
            }
        }
        // Reached without a template or after a failed insert too. A failed commit takes back the
        // success noted above, since the rule is then not in the store.
        if (!tx.commit())
            stored = false;
    }
    // Runs after a failed insert too; it then finds nothing new.
    PlayerMainBase::computeManuelPeriodicalRecordings();
    return stored;
}

// Stores a rule that follows a broadcast, without days or weeks, and then has a daemon fetch the
// dates for it. Each early return comes before the daemon is made, so the daemon is started only
// for a rule that is committed.
void Database::createRegularRecordingFromLocalBroadcastRecording(QModelIndex index, regularType type)
{
    const qint64 recId = recordingIdOf(index);
    // This and the key are declared outside the transaction's block because the daemon needs them
    // after the commit.
    qint64 ruleId = 0;
    QString broadcastKey;
    {
        DbTransaction tx;
        if (!tx.active())
            return;
        const RuleTemplate t = readTemplate(recId);
        if (!t.found)
            return;
        // Broadcast 55 starting at 20300105200000 gives "55###20300105200000", the same form that
        // ends a work item of BroadcastRulePlanner::workItems().
        broadcastKey = t.text("broadcast_id") + QStringLiteral("###") + t.text("startTime");
        QSqlQuery q;
        q.prepare(QStringLiteral(
            "insert into regularLocalRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
            "preTime,postTime,title,description,format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,"
            "genreText,genreIds,currentPart,numberOfParts,regular_type,active) values (:recording_id,:status,"
            ":channelId,:channelName,:startTime,:endTime,:preTime,:postTime,:title,:description,:format,:groupId,"
            ":broadcast_id,:bild,:bild_quelle,:bild_fotograf,:genreText,:genreIds,:currentPart,:numberOfParts,"
            ":regular_type,1)"));
        bindTemplate(q, t);
        q.bindValue(QStringLiteral(":regular_type"), int(type));
        if (!SqlExec::run(q))
            return;
        // An id that is not positive cannot be negated into a group id or linked, so the method
        // leaves without a commit.
        ruleId = q.lastInsertId().toLongLong();
        if (ruleId <= 0)
            return;
        tieTemplateToRule(recId, ruleId);
        if (!tx.commit())
            return;
    }

    // Has no parent and is not deleted in this method; its destruction is the signal that the
    // update is over.
    auto* daemon = new PlayerDaemon(nullptr, true);
    // Connected before the request starts, so that an end during the call is noticed too.
    connect(daemon, &QObject::destroyed, this, &Database::onDaemonUpdatedLocalRecording);
    daemon->manuelUpdateBroadcastPeriodicalRecording(QString::number(ruleId), broadcastKey, int(type));
    // The template's group changed.
    clearLocalRecordingHash();
}
