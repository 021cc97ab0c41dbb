#pragma once
#include <QString>

// The status codes of local and Funkwolke recordings (the list models name them as their own).
struct RecordingStatusCodes
{
    enum Code
    {
        Planned = 0,
        Running = 1,
        Finished = 2,
        FinishedDiskFull = 3,
        FinishedOk = 4,
        PlannedDiskLow = 5,
        PostProcessing = 6,
        NoStatus = 9,
        StreamUnreachable = -2,
        ConnectionLost = -3,
        TimePassed = -4,
        NoStream = -5,
        CapacityExhausted = -6,
        PlannedOverlap = -7,
        FailedOverlap = -8,
        UnknownError = -50,
    };
};

// The status codes with their texts and the SQL sets of finished and planned-or-running recordings.
class RecordingStatus : public RecordingStatusCodes
{
public:
    // Translated in the context "Database"; "Status unbekannt" for a code not listed.
    static QString text(int status);
    // "(4,2,3,-2,-3,-4,-5,-6,-8,-50)" and "(6,5,-7,1,0)", to follow "where status in ".
    static QString doneSqlList();
    static QString activeSqlList();
    static bool isDone(int status);
};
