#include "data/LockedFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A rewrite is written here first and renamed over the file.
const QString kRewriteSuffix = QStringLiteral(".new");

bool writeWhole(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}
}

void LockedFile::syncFolder(const QString& path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

LockedFile::LockedFile(const QString& path, bool create)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    // A rewrite may replace the file while this waits for its lock: the file locked must be
    // the one the name gives once the lock is held.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_created = false;
        m_error = 0;
        if (create) {
            m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            m_created = m_fd >= 0;
        }
        if (m_fd < 0)
            m_fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat st = {};
        // A regular file of the user's, nothing else (a link is refused by the open).
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            m_error = EPERM;
            close();
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                close();
                return;
            }
        }
        struct stat named = {};
        if (::stat(name.constData(), &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev)
            return;
        close();
    }
    m_error = EBUSY;
}

LockedFile::~LockedFile()
{
    close();
}

QString LockedFile::errorText() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

void LockedFile::readLines(int maxBytes, const std::function<void(const QByteArray&, bool)>& line,
                           const std::function<void(qint64)>& tooLong) const
{
    QByteArray text;
    qint64 length = 0; // of the line so far, counted on once it is no longer held
    auto end = [&](bool whole) {
        if (length > maxBytes)
            tooLong(length);
        else
            line(text, whole);
        text.clear();
        length = 0;
    };
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        at += n;
        const char* p = buffer;
        const char* const stop = buffer + n;
        while (p < stop) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(stop - p)));
            const char* upTo = nl ? nl : stop;
            const qint64 piece = upTo - p;
            if (length + piece <= maxBytes)
                text.append(p, int(piece));
            else if (!text.isEmpty())
                text = QByteArray(); // its memory goes too
            length += piece;
            p = upTo;
            if (nl) {
                end(true);
                ++p;
            }
        }
    }
    if (length > 0)
        end(false);
}

bool LockedFile::append(const QByteArray& bytes)
{
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    if (end < 0)
        return fail();
    QByteArray out = bytes;
    // A line torn by a death mid-write stays a line of its own, which nobody reads.
    if (end > 0) {
        char last = '\n';
        if (::pread(m_fd, &last, 1, end - 1) == 1 && last != '\n')
            out.prepend('\n');
    }
    // What was written of a failed write is a torn line; the next write starts a new one.
    return writeWhole(m_fd, out) || fail();
}

bool LockedFile::sync()
{
    return ::fsync(m_fd) == 0 || fail();
}

bool LockedFile::replaceWith(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return ::ftruncate(m_fd, 0) == 0 || fail();
    const QByteArray next = QFile::encodeName(m_path + kRewriteSuffix);
    ::unlink(next.constData());
    const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail();
    const bool written = writeWhole(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(next.constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = written ? errno : error;
        ::unlink(next.constData());
        return false;
    }
    syncFolder(m_path);
    return true;
}

bool LockedFile::fail()
{
    m_error = errno ? errno : EIO;
    return false;
}

void LockedFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets go of the flock too
    m_fd = -1;
}
