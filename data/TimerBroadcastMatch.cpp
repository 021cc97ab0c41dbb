/*
 * Accepts a broadcast only when its numeric channel equals the asked station and its time span
 * overlaps the asked one; anything unreadable is a no.
 */
#include "data/TimerBroadcastMatch.h"

#include "data/RowValue.h"

bool TimerBroadcastMatch::fits(const QJsonObject& broadcast, const QString& stationId, const QDateTime& start,
                               const QDateTime& end)
{
    bool ok = false;
    const qint64 asked = stationId.trimmed().toLongLong(&ok);
    if (!ok || !broadcast.contains(QStringLiteral("channelId"))
        || RowValue::int64(broadcast.value(QStringLiteral("channelId"))) != asked)
        return false;
    QDateTime from = RowValue::digitsDateTime(broadcast.value(QStringLiteral("startTime")));
    if (!from.isValid())
        from = RowValue::digitsDateTime(broadcast.value(QStringLiteral("datetime")));
    if (!from.isValid() || !start.isValid() || !end.isValid())
        return false;
    const qint64 seconds = RowValue::int64(broadcast.value(QStringLiteral("duration")));
    // A duration of 0 or less is raised to one second, so the span is never empty.
    const QDateTime to = from.addSecs(qMax<qint64>(seconds, 1));
    // Both comparisons are strict: a broadcast ending at 20:15:00 does not fit a request starting
    // then.
    return from < end && to > start;
}
