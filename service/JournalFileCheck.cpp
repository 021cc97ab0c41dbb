#include "service/JournalFileCheck.h"

#include "audio/RecordingFileMark.h"
#include "data/RecordingFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>

using Verdict = StoreWriteQueue::FileVerdict;

StoreWriteQueue::FileVerdict JournalFileCheck::check(RecordingJournal::Entry& entry)
{
    if (entry.op != QLatin1String("file"))
        return Verdict::Refuse;
    const QString file = entry.file;
    // The writer names its files cleaned ("..", "." and doubled slashes are never its own), right
    // in the folder it made them in.
    if (file.isEmpty() || !file.startsWith(QLatin1Char('/')) || QDir::cleanPath(file) != file)
        return Verdict::Refuse;
    const QString folder = QFileInfo(file).path();
    if (!entry.folder.isEmpty() && QDir::cleanPath(entry.folder) != folder)
        return Verdict::Refuse;
    // Its folder under either spelling: as the settings write it, or resolved.
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    bool today = false;
    for (const QString& writerFolder : RecordingFolders::writerFolders())
        today = today || writerFolder == folder
                || (!resolvedFolder.isEmpty() && QFileInfo(writerFolder).canonicalFilePath() == resolvedFolder);
    if (!today || resolvedFolder.isEmpty())
        return Verdict::Later;
    const QString resolved = RecordingFolders::resolved(file);
    struct stat st = {};
    if (resolved.isEmpty())
        return Verdict::Later;
    if (::lstat(QFile::encodeName(resolved).constData(), &st) != 0)
        return errno == ENOENT ? Verdict::Later : Verdict::Refuse;
    if (!S_ISREG(st.st_mode))
        return Verdict::Refuse;
    QString markedFor;
    switch (RecordingFileMark::read(resolved, &markedFor)) {
    case RecordingFileMark::State::Marked:
        if (markedFor != QString::number(entry.id.toLongLong()))
            return Verdict::Refuse;
        break;
    case RecordingFileMark::State::Unmarked:
        // The folder keeps marks and this file has none: the user's own.
        return Verdict::Refuse;
    case RecordingFileMark::State::Unsupported:
        break;
    }
    entry.asWritten = file;
    entry.file = resolved;
    return Verdict::Take;
}
