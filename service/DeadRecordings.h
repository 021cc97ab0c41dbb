#pragma once
#include <QDateTime>
#include <QStringList>

// What the files of a recording that no recorder finished tell about it. The window's start-up
// check and a recorder taking over rows left running judge alike.
class DeadRecordings
{
public:
    // A recording whose last file was written this close to its planned end ran to its end.
    static constexpr int EndToleranceSeconds = 10;

    // The status such a recording gets from its files: 2 when they hold audio up to its planned
    // end, -3 when the audio stops before it, -50 when no file holds anything.
    static int statusFromFiles(const QStringList& files, const QDateTime& plannedEnd);
    // The same for the files the store lists for a recording.
    static int statusOfRecording(const QString& id, const QDateTime& plannedEnd);
};
