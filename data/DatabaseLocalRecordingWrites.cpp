/*
 * Inserts a recording from a map of column values and ties a recording to the rule that planned
 * it. Neither method opens a transaction, so a caller that needs several writes to hold together
 * must open one around them.
 */
#include "data/Database.h"

#include "data/SqlExec.h"

#include <QSqlQuery>
#include <QStringList>

namespace {
// These names serve as SQL columns, as placeholders and as keys of the caller's map, so the
// spelling must match in all three.
const char* const kColumns[] = {"recording_id",  "status",    "channelId",    "channelName", "startTime",
                                "endTime",       "preTime",   "postTime",     "title",       "description",
                                "format",        "groupId",   "broadcast_id", "bild",        "bild_quelle",
                                "bild_fotograf", "genreText", "genreIds",     "currentPart", "numberOfParts"};
}

// Returns the new id, or 0 on failure. A key missing from the map binds an invalid QVariant, which
// is stored as NULL.
qint64 Database::insertLocalRecording(const QVariantMap& columns)
{
    QStringList names;
    QStringList places;
    for (const char* column : kColumns) {
        names << QLatin1String(column);
        places << QLatin1Char(':') + QLatin1String(column);
    }
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordings (%1) values(%2)")
                  .arg(names.join(QLatin1Char(',')), places.join(QLatin1Char(','))));
    for (const char* column : kColumns)
        q.bindValue(QLatin1Char(':') + QLatin1String(column), columns.value(QLatin1String(column)));
    if (!SqlExec::run(q))
        return 0;
    const qint64 id = q.lastInsertId().toLongLong();
    return id > 0 ? id : 0;
}

void Database::linkRecordingToRule(qint64 recordingId, qint64 ruleId)
{
    QSqlQuery link;
    link.prepare(QStringLiteral(
        "insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) values (?,?)"));
    link.addBindValue(recordingId);
    link.addBindValue(ruleId);
    SqlExec::run(link);
    QSqlQuery group;
    group.prepare(QStringLiteral("update localRecordings set groupId = ? where id = ?"));
    // The rule's id goes in negated: rule 12 gives groupId -12.
    group.addBindValue(-ruleId);
    group.addBindValue(recordingId);
    SqlExec::run(group);
}
