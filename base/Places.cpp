#include "base/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool Places::ensureFolder(const QString& path, int mode)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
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
    // A runtime folder that another user owns or may enter could hand our sockets to a stranger.
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!xdg.isEmpty() && isPrivateFolder(xdg))
        return xdg;
    const QString folder = QDir::tempPath() + QStringLiteral("/halvana-%1").arg(::getuid());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fallbackRuntimeFolder();
    struct stat st = {};
    // Only a real folder of this user is tightened and used; a link or a stranger's folder is not.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        if ((st.st_mode & 077) != 0)
            ::chmod(native.constData(), 0700);
        if (isPrivateFolder(folder))
            return folder;
    }
    return fallbackRuntimeFolder();
}

QString Places::fallbackRuntimeFolder()
{
    // Someone else made the temp folder's name first: sockets and lock there could be replaced by a stranger.
    const QString own = dataFolder() + QStringLiteral("/run");
    ensureFolder(own, 0700);
    return own;
}

bool Places::isPrivateFolder(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString Places::socketPath(const QString& name)
{
    return runtimeFolder() + QLatin1Char('/') + name;
}

QString Places::recorderLockPath()
{
    // In the persistent data folder: the runtime folder may be emptied while the recorder lives.
    return dataFolder() + QStringLiteral("/kalvoro-Zurovo4DaemonHalvana.lock");
}

QString Places::applicationFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}
