/*
 * Works out where the program keeps its files. Data paths hang off dataFolder(), and the socket
 * and the recorder's lock hang off runtimeFolder(). Both make their folder on the way if needed,
 * so asking for a path can touch the disk.
 */
#include "app/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

bool Places::ensureFolder(const QString& path, int mode)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    // The mode is applied to a folder that already existed too; a negative mode leaves the
    // permissions alone.
    if (mode >= 0)
        ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
    return true;
}

QString Places::dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/kalvoro-Player");
    ensureFolder(folder, 0700);
    return folder;
}

QString Places::databasePath()
{
    return dataFolder() + QStringLiteral("/halvana_db.db");
}

QString Places::logFilePath()
{
    return dataFolder() + QStringLiteral("/interfaceOut/daemon.log");
}

QString Places::runtimeFolder()
{
    // The variable counts only when it names an existing folder. Otherwise the user id keeps users
    // apart: with /tmp and id 1000 the folder is /tmp/halvana-1000.
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(QString::fromLocal8Bit(xdg)).isDir())
        return QString::fromLocal8Bit(xdg);
    const QString folder = QDir::tempPath() + QStringLiteral("/halvana-%1").arg(::getuid());
    ensureFolder(folder, 0700);
    return folder;
}

QString Places::socketPath(const QString& name)
{
    return runtimeFolder() + QLatin1Char('/') + name;
}

QString Places::recorderLockPath()
{
    return runtimeFolder() + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana.lock");
}

QString Places::applicationFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}
