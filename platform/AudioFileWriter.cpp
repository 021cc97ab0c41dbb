/*
 * Creates a new file and writes it straight through the descriptor with pwrite(), tracking the end
 * of the file itself instead of relying on the descriptor's position. A derived writer calls
 * createFile(), appends buffers, patches earlier bytes with writeAt(), and close() runs its
 * finish() before the descriptor goes. Failures leave a message and the system's error number
 * behind.
 */
#include "platform/AudioFileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

AudioFileWriter::~AudioFileWriter()
{
    // Derived writers close in their own destructors (finish() is virtual); this only
    // releases a descriptor that is still open.
    if (m_fd >= 0)
        ::close(m_fd);
}

void AudioFileWriter::setError(const QString& what, int err)
{
    m_error = err ? QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err))) : what;
    m_errno = err;
}

AudioFileWriter::CreateResult AudioFileWriter::createFile(const QString& path)
{
    // Closing an earlier file may itself set an error, so the fields are reset only afterwards.
    if (m_fd >= 0)
        close();
    m_error.clear();
    m_errno = 0;
    m_fileSize = 0;
    m_audioBytes = 0;
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty()) {
        setError(QStringLiteral("empty file name"), 0);
        return Failed;
    }
    // O_EXCL also refuses a dangling symlink, so nothing is ever written through a link.
    int fd;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        setError(QStringLiteral("cannot create %1").arg(path), err);
        return err == EEXIST ? Exists : Failed;
    }
    m_fd = fd;
    m_path = path;
    return Created;
}

bool AudioFileWriter::appendSpans(const Span* spans, int count)
{
    if (m_fd < 0) {
        setError(QStringLiteral("file not open"), 0);
        return false;
    }
    // The rollback point; m_fileSize moves only when all spans are in. If a 1000-byte file gets
    // 104 more bytes before a failure, it is cut back to 1000, and even if the cut fails the next
    // append starts at 1000 again.
    const qint64 start = m_fileSize;
    qint64 pos = start;
    for (int i = 0; i < count; ++i) {
        const char* p = spans[i].data;
        qint64 left = spans[i].size;
        while (left > 0) {
            const ssize_t n = ::pwrite(m_fd, p, size_t(left), off_t(pos));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno and is reported as a full disk, since retrying
            // could loop forever.
            if (n <= 0) {
                const int err = n < 0 ? errno : ENOSPC;
                setError(QStringLiteral("cannot write %1").arg(m_path), err);
                // A part-written buffer would leave a torn frame; cutting back never needs space.
                if (pos != start && ::ftruncate(m_fd, off_t(start)) != 0)
                    setError(QStringLiteral("cannot write %1 (and cannot cut it back)").arg(m_path), err);
                return false;
            }
            p += n;
            left -= n;
            pos += n;
        }
    }
    m_fileSize = pos;
    return true;
}

bool AudioFileWriter::writeAt(qint64 offset, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(QStringLiteral("cannot write %1").arg(m_path), n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    // Patching a header inside the file leaves the size alone; only writing past the end extends
    // it. Unlike appendSpans(), a failed write is not undone.
    if (offset > m_fileSize)
        m_fileSize = offset;
    return true;
}

bool AudioFileWriter::close()
{
    if (m_fd < 0)
        return true;
    // finish() still needs the open descriptor. If it fails, its error is kept rather than
    // replaced by one from closing.
    bool ok = finish();
    if (::close(m_fd) != 0 && ok) {
        setError(QStringLiteral("cannot close %1").arg(m_path), errno);
        ok = false;
    }
    m_fd = -1;
    return ok;
}

// Skips finish(), as the file is about to vanish, and leaves the error fields alone so the caller
// can still tell why.
void AudioFileWriter::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(QFile::encodeName(m_path).constData());
}
