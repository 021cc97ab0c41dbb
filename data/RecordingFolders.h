#pragma once
#include <QString>
#include <QStringList>

// The folders recording files are made in, read in one place: the recording folder and the
// fallback folder from the settings, the documents folder's "Aufnahmen" where one is not set.
class RecordingFolders
{
public:
    // Documents + "/Aufnahmen", cleaned; not created here.
    static QString defaultFolder();
    // The recording folder and the fallback folder, cleaned, read without storing a default (a
    // store that is locked must not hold up the recorder here); a folder set that still waits for
    // the store as set.
    static QStringList writerFolders();
    // The file as the system finds it: its folder's canonical path (no "..", no link) and its
    // name; the file itself is not followed. Empty when the folder is not there.
    static QString resolved(const QString& path);
};
