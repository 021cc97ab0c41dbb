#include "service/JournalFileCheck.h"

#include "audio/LeftRecordingFiles.h"
#include "audio/RecordingFileMark.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

bool JournalFileCheck::accepts(const RecordingJournal::Entry& entry)
{
    if (entry.op != QLatin1String("file") || entry.file.isEmpty())
        return false;
    const QString path = QDir::cleanPath(entry.file);
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile())
        return false;
    if (!LeftRecordingFiles::writerFolders().contains(QDir::cleanPath(info.absolutePath())))
        return false;
    QString markedFor;
    switch (RecordingFileMark::read(path, &markedFor)) {
    case RecordingFileMark::State::Marked:
        return markedFor == QString::number(entry.id.toLongLong());
    case RecordingFileMark::State::Unmarked:
        // The folder keeps marks and this file has none: the user's own.
        return false;
    case RecordingFileMark::State::Unsupported:
        break;
    }
    return true;
}
