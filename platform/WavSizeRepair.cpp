#include "platform/WavSizeRepair.h"

#include "platform/WavFileWriter.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads or writes the header whole at the file's start, through interruptions and short counts.
bool headerIo(int fd, char* header, bool write)
{
    qint64 done = 0;
    while (done < WavFileWriter::kHeaderBytes) {
        const size_t left = size_t(WavFileWriter::kHeaderBytes - done);
        const ssize_t n =
            write ? ::pwrite(fd, header + done, left, off_t(done)) : ::pread(fd, header + done, left, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
}

WavSizeRepair::Result WavSizeRepair::repair(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return NotOurs;
    // O_NOFOLLOW: a link is refused, never written through. O_NONBLOCK: a FIFO in its place
    // does not hold us up; it is no regular file and is left at once.
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ELOOP || errno == ENOENT || errno == ENXIO ? NotOurs : Failed;
    const Result result = repairOpen(fd);
    ::close(fd);
    return result;
}

WavSizeRepair::Result WavSizeRepair::repairOpen(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Failed;
    if (!S_ISREG(st.st_mode) || st.st_size < WavFileWriter::kHeaderBytes)
        return NotOurs;

    char header[WavFileWriter::kHeaderBytes];
    if (!headerIo(fd, header, false))
        return Failed;
    // The writer writes its header whole, each time from one data size: the header is ours when
    // it is exactly the writer's for the size it states.
    const quint32 stated = qFromLittleEndian<quint32>(header + WavFileWriter::kDataSizeOffset);
    char expected[WavFileWriter::kHeaderBytes];
    WavFileWriter::makeHeader(expected, stated);
    if (std::memcmp(header, expected, sizeof header) != 0)
        return NotOurs;

    // A frame cut off by the kill stays behind the data chunk, where players do not read.
    const qint64 held = std::min<qint64>(st.st_size - WavFileWriter::kHeaderBytes,
                                         WavFileWriter::maxAudioBytesFor(WavFileWriter::kMaxFileBytes));
    const quint32 audio = quint32(held - held % WavFileWriter::kBytesPerFrame);
    if (audio == stated)
        return AlreadyRight;
    WavFileWriter::makeHeader(header, audio);
    if (!headerIo(fd, header, true))
        return Failed;
    // The last write of its sound, not of this repair, is what the file's time tells.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0)
        return Failed;
    return Repaired;
}
