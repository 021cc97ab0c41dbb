#pragma once
#include <QDateTime>
#include <QModelIndex>
#include <QStringList>

// A recorder that died or quit while the store was locked leaves the files it wrote for a
// planned recording on disk without their rows. Whoever takes such a row over (a recorder that
// records it on or judges it, the window's start-up check) adopts them first, so numbering, the
// further file and the judged status see them.
class LeftRecordingFiles
{
public:
    // A file last written this long after the recording's planned end is another recording's
    // of the same name.
    static constexpr int EndSlackSeconds = 10;

    // The files in folders (in that order) that carry the writer's names for baseName ("", "_01",
    // ... before ".mp3" or ".wav"), are regular files (no links) with content, were written after
    // start and not after end plus the slack (an invalid end sets no bound), and that no file row
    // names; in the order they were written.
    static QStringList find(const QString& baseName, const QStringList& folders, const QDateTime& start,
                            const QDateTime& end);

    struct Files
    {
        QStringList all; // the file rows, then the adopted files
        int count = 0;   // how many files the recording has now
        int lastIndex = 0;
    };
    // Finds the files of a local recording row (the recording folder, then the fallback folder)
    // and queues their rows with the next index numbers, in the order written.
    static Files adopt(const QModelIndex& recording);
};
