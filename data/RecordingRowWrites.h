#pragma once
#include <QString>

#include <functional>

// The queued writes of a recording's rows: its file rows and its final status. A final status
// goes only to a row still marked running, so whoever finished the row first (the recorder's
// own end, a recorder taking over, the window's start-up check) keeps what it wrote. They go
// through the store's write queue: the caller never waits for a locked store.
class RecordingRowWrites
{
public:
    // A file of the recording with its index number; nothing when the file has a row already
    // (another process may have adopted it meanwhile).
    static void addFile(const QString& id, const QString& filename, int index);
    // The final status of a row still running; done runs once the statement ran.
    static void finish(const QString& id, int status, std::function<void()> done = {});
    // The same with the end it actually had (a recording of the window ends when it is stopped).
    static void finishWithEnd(const QString& id, int status, const QString& endTime, std::function<void()> done = {});
    // A planned recording stopped before its end: -3 when it has a file row, else -2. Queued
    // behind the recording's own file rows, so they count.
    static void finishStoppedEarly(const QString& id, std::function<void()> done = {});
};
