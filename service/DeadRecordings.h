#pragma once
#include "audio/LeftRecordingFiles.h"
#include "data/RecordingJournal.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

// What the files of a recording that no recorder finished tell about it. The window's start-up
// check and a recorder taking over rows left running judge alike.
class DeadRecordings
{
public:
    // A recording whose last file was written this close to its planned end ran to its end; a
    // recording that ends normally stops a fraction of a second before it.
    static constexpr int EndToleranceSeconds = LeftRecordingFiles::EndToleranceSeconds;

    // The status such a recording gets from its files: 2 when they hold audio up to its planned
    // end, -3 when the audio stops more than the tolerance before it, -50 when no file holds
    // anything (empty files and links do not count).
    static int statusFromFiles(const QStringList& files, const QDateTime& plannedEnd);
    // The same for the files of a recording: the ones the store lists, and those of its files on
    // disk that have no row yet, which it adopts (their rows are queued). Without sound, a cause
    // its recorder noted in the journal holds: the status it had decided on, or -4 for a row it
    // took and never began.
    static int statusOfRecording(const QString& id, const QDateTime& plannedEnd);
    // The same with the journal read already (one read for a whole check).
    static int statusOfRecording(const QString& id, const QDateTime& plannedEnd,
                                 const QList<RecordingJournal::Entry>& journal);
};
