#pragma once
#include <QLockFile>
#include <QString>

// Keeps one recorder per user: a lock file in the data folder, held for the process's life.
// A lock left by a recorder that died is taken over (its process no longer exists).
class RecorderLock
{
public:
    explicit RecorderLock(const QString& path);
    ~RecorderLock();
    RecorderLock(const RecorderLock&) = delete;
    RecorderLock& operator=(const RecorderLock&) = delete;

    // True when this process now holds the lock.
    bool tryLock();
    // The process id of the recorder that holds it (0 when unknown); valid after a failed tryLock.
    qint64 holderPid() const { return m_holderPid; }
    // True when the lock failed because a live recorder holds it (not for a folder that
    // cannot be written, where running without the lock loses less).
    bool heldByAnother() const { return m_error == QLockFile::LockFailedError; }
    // A text for the log when the lock could not be taken.
    QString failureText() const;

private:
    QLockFile m_lock;
    qint64 m_holderPid = 0;
    QLockFile::LockError m_error = QLockFile::NoError;
};
