#include "audio/RecordingFileMark.h"

#include "base/Places.h"
#include "base/PlayerDaemonBase.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
const char* const kName = "user.halvana.recording";
std::atomic<bool> gIgnored{false};
std::atomic<bool> gFailing{false};
QMutex gListMutex;

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QStringList failedList()
{
    QFile file(RecordingFileMark::failedListPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The list's lock, held while it is read and rewritten: the window and the recorder both note.
// A lock file of its own beside the list (the list itself is replaced whole at every rewrite);
// the kernel lets go of it when the process dies.
class ListLock
{
public:
    ListLock()
    {
        const QByteArray name = QFile::encodeName(RecordingFileMark::failedListPath() + QStringLiteral(".lock"));
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~ListLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    bool held() const { return m_fd >= 0; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

void logNotNoted(const QString& path, const QString& reason)
{
    PlayerDaemonBase::AddToLog(
        QStringLiteral("Datei nicht in %1 vermerkt (%2): %3").arg(RecordingFileMark::failedListPath(), reason, path));
}

// Notes a file whose mark failed; the files gone since are dropped, so the list stays small.
void noteFailed(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A name that cannot be one line is not noted: its file is then judged as the user's.
    if (clean.contains(QLatin1Char('\n'))) {
        logNotNoted(clean, QStringLiteral("Zeilenumbruch im Namen"));
        return;
    }
    QMutexLocker threads(&gListMutex);
    ListLock lock;
    if (!lock.held()) {
        logNotNoted(clean, QString::fromLocal8Bit(std::strerror(lock.error())));
        return;
    }
    QStringList kept;
    for (const QString& listed : failedList())
        if (listed != clean && exists(listed))
            kept << listed;
    kept << clean;
    QSaveFile file(RecordingFileMark::failedListPath());
    if (!file.open(QIODevice::WriteOnly) || file.write((kept.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0
        || !file.commit())
        logNotNoted(clean, file.errorString());
}

bool noted(const QString& path)
{
    QMutexLocker lock(&gListMutex);
    return failedList().contains(QDir::cleanPath(path));
}
}

bool RecordingFileMark::set(const QString& path, const QString& id)
{
    return mark(path, id) == Result::Set;
}

RecordingFileMark::Result RecordingFileMark::mark(const QString& path, const QString& id, int* error)
{
    if (gIgnored)
        return Result::Unsupported;
    const QByteArray value = QString::number(id.toLongLong()).toLatin1();
    int failure = 0;
    if (gFailing) {
        failure = EIO;
    } else if (::lsetxattr(QFile::encodeName(path).constData(), kName, value.constData(), size_t(value.size()), 0)
               != 0) {
        // Never through a link: the mark belongs on the file the writer made.
        failure = errno;
    }
    if (failure == 0)
        return Result::Set;
    if (error)
        *error = failure;
    if (failure == ENOTSUP)
        return Result::Unsupported;
    noteFailed(path);
    return Result::Failed;
}

RecordingFileMark::State RecordingFileMark::read(const QString& path, QString* id)
{
    if (gIgnored)
        return State::Unsupported;
    char value[32];
    const ssize_t n = ::lgetxattr(QFile::encodeName(path).constData(), kName, value, sizeof value);
    if (n >= 0) {
        bool number = false;
        const qlonglong row = QByteArray(value, int(n)).toLongLong(&number);
        if (!number)
            return State::Unmarked;
        if (id)
            *id = QString::number(row);
        return State::Marked;
    }
    // A value too long is none of ours.
    if (errno == ERANGE)
        return State::Unmarked;
    if (errno == ENODATA)
        return noted(path) ? State::Unsupported : State::Unmarked;
    return State::Unsupported;
}

QString RecordingFileMark::failedListPath()
{
    return Places::dataFolder() + QStringLiteral("/halvana_unmarked");
}

void RecordingFileMark::setIgnoredForTests(bool ignored)
{
    gIgnored = ignored;
}

void RecordingFileMark::setFailingForTests(bool failing)
{
    gFailing = failing;
}
