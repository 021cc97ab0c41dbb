#pragma once
#include <QLockFile>
#include <QString>

// Keeps one recorder per user: a lock file in the data folder, held for the process's life.
// A lock left by a recorder that died is taken over (its process no longer exists). When that
// file cannot be replaced (its folder is full or not writable), the recorder runs all the same
// and keeps others out through the old file itself (an exclusive flock on it, which a live
// holder of the lock has too), until it can take the lock.
class RecorderLock
{
public:
    explicit RecorderLock(const QString& path);
    ~RecorderLock();
    RecorderLock(const RecorderLock&) = delete;
    RecorderLock& operator=(const RecorderLock&) = delete;

    // True when this process now holds the lock.
    bool tryLock();
    bool isLocked() const { return m_lock.isLocked(); }
    // The process id of the recorder that holds it (0 when unknown); valid after a failed tryLock.
    qint64 holderPid() const { return m_holderPid; }
    // True when the lock failed because a live recorder holds it or keeps a dead one's file (not
    // for a folder that cannot be written, where running without the lock loses less).
    bool heldByAnother() const;
    // The lock file of a recorder that is gone could not be replaced: this process keeps it
    // against other recorders meanwhile.
    bool keepsDeadHoldersFile() const { return m_kept >= 0; }
    // Whether a dead holder's file was met: then tryAgain() is worth calling until locked.
    bool metDeadHolder() const { return m_metDeadHolder; }
    // Lets go of the kept file for a moment (the removal of a stale lock needs its own flock on
    // it) and tries to take the lock; keeps the file again when that fails. True once locked.
    bool tryAgain();
    // A text for the log when the lock could not be taken.
    QString failureText() const;

private:
    // The holder named in the file is certainly gone: its process does not exist on this host.
    bool holderIsGone() const;
    // Takes the exclusive flock on the file at the lock's path; false when another process has it.
    bool keepFile();
    void releaseFile();

    QLockFile m_lock;
    QString m_path;
    qint64 m_holderPid = 0;
    QLockFile::LockError m_error = QLockFile::NoError;
    int m_kept = -1;
    bool m_keptByAnother = false;
    bool m_metDeadHolder = false;
};
