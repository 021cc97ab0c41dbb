#include "service/RecorderLock.h"

RecorderLock::RecorderLock(const QString& path)
    : m_lock(path)
{
    // Only a dead holder makes the lock stale, however long a recorder runs.
    m_lock.setStaleLockTime(0);
}

RecorderLock::~RecorderLock()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}

bool RecorderLock::tryLock()
{
    if (m_lock.tryLock(0)) {
        m_error = QLockFile::NoError;
        return true;
    }
    m_error = m_lock.error();
    QString host;
    QString app;
    m_holderPid = 0;
    m_lock.getLockInfo(&m_holderPid, &host, &app);
    return false;
}

QString RecorderLock::failureText() const
{
    switch (m_error) {
    case QLockFile::LockFailedError:
        return QStringLiteral("another recorder is running (pid %1)").arg(m_holderPid);
    case QLockFile::PermissionError:
        return QStringLiteral("no permission to create the recorder lock");
    default:
        return QStringLiteral("unable to take the recorder lock");
    }
}
