// The expansion of weekly and monthly recording rules; both processes run it.
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/SqlExec.h"
#include "service/helper.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {
// Columns copied from the rule into each recording it makes.
const char* const kCopied[] = {"channelId",   "channelName",   "preTime",   "postTime",     "title",
                               "description", "format",        "groupId",   "broadcast_id", "bild",
                               "bild_quelle", "bild_fotograf", "genreText", "genreIds"};

// Empty parts are dropped: "1,,3" gives 1 and 3, while "2,x" gives 2 and 0.
QList<int> parseDays(const QString& text)
{
    QList<int> days;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        days << part.trimmed().toInt(); // not a number counts as 0
    return days;
}

// The result tells only whether the recording's own row was added; a logo or link that could not
// be written does not change it.
bool insertRecording(const QSqlRecord& rule, qint64 ruleId, const QDateTime& start, const QDateTime& end)
{
    QVariantMap columns{
        {QStringLiteral("recording_id"), QString()},
        {QStringLiteral("status"), QStringLiteral("0")},
        {QStringLiteral("startTime"), AsciiDate::format(start, AsciiDate::storedFormat())},
        {QStringLiteral("endTime"), AsciiDate::format(end, AsciiDate::storedFormat())},
        {QStringLiteral("currentPart"), QString()},
        {QStringLiteral("numberOfParts"), QString()},
    };
    for (const char* column : kCopied)
        columns.insert(QLatin1String(column), rule.value(QLatin1String(column)));
    const qint64 newId = Database::insertLocalRecording(columns);
    if (newId <= 0)
        return false;

    QSqlQuery logo;
    logo.prepare(QStringLiteral("select logo from localRecordingLogos where localRecordingId = ?"));
    // A rule's logo lies in the same table as those of the recordings, under the negated rule id:
    // rule 7 has its logo at -7.
    logo.addBindValue(-ruleId);
    if (SqlExec::run(logo) && logo.next()) {
        const QByteArray bytes = logo.value(0).toByteArray();
        logo.finish();
        QSqlQuery copy;
        copy.prepare(QStringLiteral("insert into localRecordingLogos (localRecordingId,logo) values (?,?)"));
        copy.addBindValue(newId);
        copy.addBindValue(bytes);
        SqlExec::run(copy);
    }
    // expandRule() counts a rule's recordings through this link; a recording without it is not
    // seen as the rule's.
    QSqlQuery link;
    link.prepare(QStringLiteral(
        "insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) values (?,?)"));
    link.addBindValue(newId);
    link.addBindValue(ruleId);
    SqlExec::run(link);
    return true;
}

// False when the store could not be written (busy): the rules left wait for the next run.
bool expandRule(const QSqlRecord& rule)
{
    const qint64 ruleId = rule.value(QStringLiteral("id")).toLongLong();
    const QDateTime ruleStart =
        AsciiDate::dateTime(rule.value(QStringLiteral("startTime")).toString(), AsciiDate::storedFormat());
    const QDateTime ruleEnd =
        AsciiDate::dateTime(rule.value(QStringLiteral("endTime")).toString(), AsciiDate::storedFormat());
    // A rule with unreadable times is passed over with true, as false would also stop the rules
    // after it.
    if (ruleId <= 0 || !ruleStart.isValid() || !ruleEnd.isValid())
        return true;
    const regularType type = regularType(rule.value(QStringLiteral("regular_type")).toInt());
    const QList<int> days = parseDays(rule.value(QStringLiteral("regular_days")).toString());
    const int weeks = rule.value(QStringLiteral("regular_details")).toInt();
    // Only the length is taken from the rule's end: 20:15 to 21:45 gives 5400 seconds, added to
    // each new start.
    const qint64 duration = ruleStart.secsTo(ruleEnd);

    // Counting and adding under one write lock: the window and the recorder may expand the
    // same rule at the same moment.
    DbTransaction tx;
    if (!tx.active())
        return false;
    const QDateTime now = Clock::now();
    int count = 0;
    QDateTime last = now;
    QSqlQuery q;
    // Recordings that have not ended yet count, so one that is running now still fills one of the
    // two places.
    q.prepare(QStringLiteral(
        "select count(1),MAX(localRecordings.startTime) from localRecordings join "
        "localRecording_regularLocalRecordings on localRecording_regularLocalRecordings.regularLocalRecordingId = ? "
        "AND localRecording_regularLocalRecordings.localRecordingId = localRecordings.id where "
        "localRecordings.endTime > ?"));
    q.addBindValue(QString::number(ruleId));
    q.addBindValue(AsciiDate::format(now, AsciiDate::storedFormat()));
    if (SqlExec::run(q) && q.next()) {
        count = q.value(0).toInt();
        // With one row the maximum is that recording's start, and the search goes on from there.
        // With none it is null, and last stays at now.
        if (count == 1) {
            const QDateTime latest = AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat());
            if (latest.isValid())
                last = latest;
        }
    }
    q.finish();
    if (count >= 2)
        return true;

    // The search starts on the day of last at the rule's time of day, or a day later if that is
    // already past. With no recording planned, a 20:15 rule expanded on Monday at 21:00 starts
    // from Tuesday 20:15; at 19:00 it starts from Monday 20:15.
    QDateTime from(last.date(), ruleStart.time());
    if (from < now || from < last)
        from = from.addDays(1);

    // Fills the rule up to two recordings: a count of 0 adds two, a count of 1 adds one. Between
    // the rounds only last moves on; from stays as it is.
    while (count < 2) {
        const QDateTime next = helper::GetNextDatumSendung(from, last, type, days, weeks);
        if (!next.isValid()) {
            PlayerDaemonBase::AddToLog(QStringLiteral("Regel %1: kein naechster Termin").arg(ruleId));
            tx.commit(); // what was added stays; the rule is passed over in this run
            return true;
        }
        insertRecording(rule, ruleId, next, next.addSecs(duration));
        last = next;
        // Otherwise a store that refuses the inserts would keep this loop going from date to date
        // while the write lock is held.
        ++count; // also when the insert failed
    }
    tx.commit();
    return true;
}
}

// Reads all active rules of the two types first, then expands them one by one, each in its own
// transaction. Running it again adds nothing to a rule that already has two recordings ahead.
void PlayerMainBase::computeManuelPeriodicalRecordings()
{
    QList<QSqlRecord> rules;
    QSqlQuery q;
    q.prepare(QStringLiteral("select * from regularlocalRecordings where active = 1 and regular_type in (?,?)"));
    q.addBindValue(1);
    q.addBindValue(0);
    if (SqlExec::run(q)) {
        while (q.next())
            rules << q.record();
    }
    // The select is closed before expandRule() asks for the write lock, so no read of this query
    // is still open then.
    q.finish();
    for (const QSqlRecord& rule : qAsConst(rules)) {
        // A store that is busy for one rule is likely busy for the next, so the run ends here
        // instead of waiting again for each.
        if (!expandRule(rule))
            break;
    }
}
