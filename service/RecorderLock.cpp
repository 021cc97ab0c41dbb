#include "service/RecorderLock.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

RecorderLock::RecorderLock(const QString& path)
    : m_lock(path)
    , m_path(path)
{
    // Only a dead holder makes the lock stale, however long a recorder runs.
    m_lock.setStaleLockTime(0);
}

RecorderLock::~RecorderLock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
    releaseFile();
}

bool RecorderLock::tryLock()
{
    m_keptByAnother = false;
    if (m_lock.tryLock(0)) {
        m_error = QLockFile::NoError;
        return true;
    }
    m_error = m_lock.error();
    QString host;
    QString app;
    m_holderPid = 0;
    m_lock.getLockInfo(&m_holderPid, &host, &app);
    if (m_error == QLockFile::LockFailedError && holderIsGone()) {
        m_metDeadHolder = true;
        if (!keepFile())
            m_keptByAnother = true;
    }
    return false;
}

bool RecorderLock::heldByAnother() const
{
    return m_error == QLockFile::LockFailedError && !keepsDeadHoldersFile();
}

bool RecorderLock::tryAgain()
{
    if (m_lock.isLocked())
        return true;
    releaseFile();
    return tryLock();
}

bool RecorderLock::holderIsGone() const
{
    qint64 pid = 0;
    QString host;
    QString app;
    // An unreadable file (one being written right now) or another host's lock cannot be judged.
    if (!m_lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

bool RecorderLock::keepFile()
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A live holder of the lock has this flock too, and so has a recorder that keeps the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Still the file whose holder is gone, not one a recorder made meanwhile.
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(fd, &opened) != 0 || ::stat(QFile::encodeName(m_path).constData(), &named) != 0
        || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || !holderIsGone()) {
        ::close(fd);
        return false;
    }
    m_kept = fd;
    return true;
}

void RecorderLock::releaseFile()
{
    if (m_kept < 0)
        return;
    ::close(m_kept);
    m_kept = -1;
}

QString RecorderLock::failureText() const
{
    switch (m_error) {
    case QLockFile::LockFailedError:
        if (keepsDeadHoldersFile())
            return QStringLiteral("the recorder lock of pid %1, which is gone, cannot be replaced (its folder is "
                                  "full or not writable)")
                .arg(m_holderPid);
        if (m_keptByAnother)
            return QStringLiteral("another recorder keeps the lock of pid %1, which is gone").arg(m_holderPid);
        return QStringLiteral("another recorder is running (pid %1)").arg(m_holderPid);
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to create the recorder lock");
    default:
        return QStringLiteral("unable to take the recorder lock");
    }
}
