#pragma once
#include <QString>

// The row a recording file was made for, set by the writer on the file itself (an extended
// attribute) when it creates it, before its first sound. Whoever adopts files left without rows
// takes only its own row's: never a file the user put there, nor another recording's of the
// same name. A mark that could not be set on a folder that keeps marks is noted in the data
// folder, so that file is judged as in a folder that keeps none rather than as the user's.
class RecordingFileMark
{
public:
    enum class State
    {
        Marked,      // made by the recorder for the row given
        Unmarked,    // the folder keeps marks, this file has none: not a file of ours
        Unsupported, // the folder keeps no marks (or it cannot be read, or the writer's failed):
                     // the file's name and times must tell
    };
    enum class Result
    {
        Set,
        Unsupported, // the folder keeps no marks
        Failed,      // the folder keeps marks, this one could not be set (noted)
    };
    // Sets the mark; false when it is not set (the folder keeps none, or it failed).
    static bool set(const QString& path, const QString& id);
    // Sets the mark and says how it went; error gets the system's error number of a failure.
    static Result mark(const QString& path, const QString& id, int* error = nullptr);
    static State read(const QString& path, QString* id);
    // The list of files whose mark failed ("halvana_unmarked" in the data folder), rewritten
    // under a lock the window and the recorder both take ("halvana_unmarked.lock" beside it); a
    // note that cannot be written is logged.
    static QString failedListPath();
    // Tests play a folder that keeps no marks, and one where setting a mark fails.
    static void setIgnoredForTests(bool ignored);
    static void setFailingForTests(bool failing);
};
