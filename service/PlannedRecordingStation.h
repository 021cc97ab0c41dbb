#pragma once
#include <QString>

// The station of a planned recording, looked up afresh when the recording starts: the recorder
// runs for days, and a station's stream address may have changed since its details were cached.
class PlannedRecordingStation
{
public:
    // Drops the cached details of the recording's station; returns the station id ("" when the
    // recording has no row).
    static QString forgetCachedDetails(const QString& localRecordingId);
};
