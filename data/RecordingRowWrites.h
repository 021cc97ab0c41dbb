#pragma once
#include <QString>

#include <functional>

// The queued writes of a recording's rows: the mark "running", its file rows and its final status. A final status
// goes only to a row still marked running, so whoever finished the row first (the recorder's
// own end, a recorder taking over, the window's start-up check) keeps what it wrote. They go
// through the store's write queue: the caller never waits for a locked store; in the recorder
// one that has to wait is kept in the recording journal until the store has it.
class RecordingRowWrites
{
public:
    // A planned row taken up: running (status 1), unless it has ended meanwhile.
    static void markRunning(const QString& id);
    // A file of the recording with its index number; nothing when the file has a row already
    // (another process may have adopted it meanwhile). inserted runs once its row is stored.
    static void addFile(const QString& id, const QString& filename, int index, std::function<void()> inserted = {});
    // The final status of a row still running; done runs once the statement ran.
    static void finish(const QString& id, int status, std::function<void()> done = {});
    // The final status of a recording the recorder stopped as it quit: not journalled, like the
    // quit's other ends (below).
    static void finishAtQuit(const QString& id, int status, std::function<void()> done = {});
    // The same with the end it actually had (a recording of the window ends when it is stopped).
    static void finishWithEnd(const QString& id, int status, const QString& endTime, std::function<void()> done = {});
    // A planned recording stopped before its end (the recorder quits): -3 when it has a file row,
    // else -2. Queued behind the recording's own file rows, so they count. Not journalled: when
    // the store does not take it before the process ends, the next recorder records the row on.
    static void finishStoppedEarly(const QString& id, std::function<void()> done = {});
    // A row taken up but not begun goes back to the plan (status 0), while it is still running;
    // not journalled either.
    static void returnToPlan(const QString& id, std::function<void()> done = {});
};
