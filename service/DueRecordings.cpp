#include "service/DueRecordings.h"

#include "base/AsciiDate.h"
#include "data/RecordingRowWrites.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"

#include <QLocale>
#include <QSqlQuery>
#include <QVariant>

DueRecordings::Planned DueRecordings::nextPlanned(const QDateTime& now)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select id,startTime from localRecordings where status in (0) AND endTime > ? "
                             "order by startTime ASC"));
    // Stored times are ASCII digits whatever the system's locale.
    q.addBindValue(AsciiDate::format(now, AsciiDate::storedFormat()));
    Planned next;
    if (SqlExec::run(q)) {
        while (q.next()) {
            // A start that does not parse (an earlier build wrote the system's digits) is never due.
            const QDateTime start = AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat());
            if (start.isValid()) {
                next = {q.value(0).toString(), start};
                break;
            }
        }
    }
    q.finish();
    return next;
}

DueRecordings::Due DueRecordings::due(const QDateTime& now, const QSet<QString>& running)
{
    const QString limit = AsciiDate::format(now.addSecs(LeadSeconds), AsciiDate::storedFormat());
    // A read: it goes on while the other process holds the write lock.
    QSqlQuery q;
    q.prepare(QStringLiteral("select id,startTime,endTime from localRecordings where status in (0) AND startTime < ? "
                             "order by startTime ASC"));
    q.addBindValue(limit);
    Due due;
    if (!SqlExec::run(q))
        return due;
    while (q.next()) {
        const QString id = q.value(0).toString();
        // Text that sorts below the limit without being a time ("", another format) is not due.
        if (running.contains(id) || !AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat()).isValid())
            continue;
        // As the audio engine judges it: an end that does not parse has passed too.
        const QDateTime end = AsciiDate::dateTime(q.value(2).toString(), AsciiDate::storedFormat());
        if (!end.isValid() || end < now)
            due.missed << id;
        else if (due.next.isEmpty())
            due.next = id;
    }
    q.finish();
    return due;
}

void DueRecordings::take(const QString& id)
{
    RecordingRowWrites::markRunning(id);
}

QList<DueRecordings::Orphan> DueRecordings::orphaned(const QDateTime& now, const QSet<QString>& running)
{
    const QString limit = AsciiDate::format(now.addSecs(LeadSeconds), AsciiDate::storedFormat());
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
            rows.append({id, AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat()),
                         AsciiDate::dateTime(q.value(2).toString(), AsciiDate::storedFormat())});
    }
    return rows;
}

void DueRecordings::settle(const QString& id, int status, std::function<void()> done)
{
    RecordingRowWrites::finish(id, status, std::move(done));
}

void DueRecordings::returnToPlan(const QString& id, std::function<void()> done)
{
    RecordingRowWrites::returnToPlan(id, std::move(done));
}

void DueRecordings::endedEarly(const QString& id, std::function<void()> done)
{
    // A recording without a file never received its stream.
    RecordingRowWrites::finishStoppedEarly(id, std::move(done));
}
