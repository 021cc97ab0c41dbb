#pragma once
#include <QString>
#include <QStringList>

// The file a downloaded Funkwolke recording is saved as: right in the recording folder, the
// recording's name made canonical, a free-name suffix, ".mp3". The download names its files by
// it; a row kept for a later start is taken up only for a file it names, since the row's delete
// removes the file.
class CloudRecordingName
{
public:
    // The cleaned folder, "/", the canonical name and "%1.mp3", "%1" where the suffix goes.
    static QString pattern(const QString& folder, const QString& name);

    enum class Verdict
    {
        Take,   // a regular file (not a link) of such a name right in one of the folders
        Refuse, // none the download made there (reason says why)
        Later,  // in one of the folders as written, which is not there now (a drive not mounted)
    };
    // The path as written must be absolute and cleaned (no "..", "." or doubled slash); its
    // folder one of folders as written or resolved (so no link leads out of them).
    static Verdict check(const QString& path, const QStringList& folders, QString* reason);
};
