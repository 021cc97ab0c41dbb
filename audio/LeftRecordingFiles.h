#pragma once
#include <QDateTime>
#include <QModelIndex>
#include <QStringList>

// A recorder that died or quit while the store was locked, and could not keep its waiting
// writes in the recording journal either, leaves the files it wrote for a planned recording on
// disk without their rows. Whoever takes such a row over (a recorder that records it on or
// judges it, the window's start-up check) adopts them first, so numbering, the further file and
// the judged status see them. Only files that are the row's own: a file carries the row it was
// made for (RecordingFileMark); where the folder keeps no such mark (or the writer's could not be
// set), it must bear a name the writer would have made for the row (the numbers after the row's
// own files, up to the first number no file holds), and its first sound must lie in the row's
// time and in no other row's of the same name.
class LeftRecordingFiles
{
public:
    // A file last written this long after the recording's planned end is another recording's
    // of the same name.
    static constexpr int EndSlackSeconds = 10;
    // The writer makes its file at the first sound after the start; the estimate of a file's
    // first sound from its length may come this much early.
    static constexpr int StartSlackSeconds = 2;
    // A recording whose last file was written this close to its planned end ran to its end; a
    // recording that ends normally stops a fraction of a second before it.
    static constexpr int EndToleranceSeconds = 2;

    // The files of row id in folders (in that order) that carry the writer's names for baseName
    // ("", "_01", ... before ".mp3" or ".wav"), are regular files (no links) with content, are the
    // row's own (above), were written after start and not after end plus the slack (an invalid
    // end sets no bound), and that no file row names, nor a write still waiting; in the order
    // they were written. Paths are compared cleaned, and resolved (a journal's row names the
    // resolved path).
    static QStringList find(const QString& id, const QString& baseName, const QStringList& folders,
                            const QDateTime& start, const QDateTime& end);
    // The seconds of sound in a recording file from its length (MP3 by its first frame's bit
    // rate, the writer's WAV); negative when that cannot be told.
    static double secondsOfSound(const QString& path);

    // The status a recording that no recorder finished gets from its files: 2 when they hold
    // audio up to its planned end, -3 when the audio stops more than the tolerance before it,
    // -50 when no file holds anything (empty files and links do not count).
    static int statusFromFiles(const QStringList& files, const QDateTime& plannedEnd);

    struct Files
    {
        QStringList all; // the file rows, then the adopted files
        int count = 0;   // how many files the recording has now
        int lastIndex = 0;
    };
    // Finds the files of a local recording row (the recording folder, then the fallback folder)
    // and queues their rows with the next index numbers, in the order written. Its WAV files get
    // the sizes of the audio they hold (their recorder may have died before its last patch).
    static Files adopt(const QModelIndex& recording);
};
