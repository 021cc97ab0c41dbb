#pragma once
#include <QString>

// The row a recording file was made for, set by the writer on the file itself (an extended
// attribute) when it creates it, before its first sound. Whoever adopts files left without rows
// takes only its own row's: never a file the user put there, nor another recording's of the
// same name.
class RecordingFileMark
{
public:
    enum class State
    {
        Marked,      // made by the recorder for the row given
        Unmarked,    // the folder keeps marks, this file has none: not a file of ours
        Unsupported, // the folder keeps no marks (or it cannot be read): the file's times must tell
    };
    // Sets the mark; false when the folder keeps none.
    static bool set(const QString& path, const QString& id);
    static State read(const QString& path, QString* id);
    // Tests play a folder that keeps no marks.
    static void setIgnoredForTests(bool ignored);
};
