#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Whether the broadcast the portal found for a timer link is the one the link asks for: on the
// asked station and overlapping the asked time. The portal may answer with any broadcast (another
// station, another year); such an answer counts as no broadcast found.
class TimerBroadcastMatch
{
public:
    // broadcast: the reply's "broadcast" object ("channelId", "startTime" or "datetime" as
    // yyyyMMddhhmmss, "duration" in seconds). A broadcast without a start never fits; one without a
    // duration counts as its first second.
    static bool fits(const QJsonObject& broadcast, const QString& stationId, const QDateTime& start,
                     const QDateTime& end);
};
