#include "service/JournalFileCheck.h"

#include "audio/RecordingFileMark.h"
#include "data/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {
// The folders the writer makes its files in, read without storing a default: the store may be
// locked.
QStringList writerFolders()
{
    const QString documents = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              + QStringLiteral("/Aufnahmen");
    QStringList folders;
    for (const char* key : {"re_getRecFolder", "re_getDefaultFolder"}) {
        const QString folder = Database::GetDBSettings(QLatin1String(key));
        folders << QDir::cleanPath(folder.isEmpty() ? documents : folder);
    }
    return folders;
}
}

bool JournalFileCheck::accepts(const RecordingJournal::Entry& entry)
{
    if (entry.op != QLatin1String("file") || entry.file.isEmpty())
        return false;
    const QString path = QDir::cleanPath(entry.file);
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile())
        return false;
    if (!writerFolders().contains(QDir::cleanPath(info.absolutePath())))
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
