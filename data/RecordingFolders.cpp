#include "data/RecordingFolders.h"

#include "data/Database.h"
#include "data/QueuedSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString RecordingFolders::defaultFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
           + QStringLiteral("/Aufnahmen");
}

QStringList RecordingFolders::writerFolders()
{
    QStringList folders;
    for (const char* key : {"re_getRecFolder", "re_getDefaultFolder"}) {
        // A folder set and still waiting for the store is today's already.
        QString folder;
        if (!QueuedSetting::waiting(QLatin1String(key), &folder))
            folder = Database::GetDBSettings(QLatin1String(key));
        folders << QDir::cleanPath(folder.isEmpty() ? defaultFolder() : folder);
    }
    return folders;
}

QString RecordingFolders::resolved(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (!path.startsWith(QLatin1Char('/')) || name.isEmpty() || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    // The folder as written: "sub/.." is the parent of what sub names, which may be a link.
    const QString folder = QFileInfo(slash == 0 ? QStringLiteral("/") : path.left(slash)).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
}
