#include "audio/RecordingFileMark.h"

#include <QFile>

#include <atomic>
#include <cerrno>

#include <sys/xattr.h>

namespace {
const char* const kName = "user.halvana.recording";
std::atomic<bool> gIgnored{false};
}

bool RecordingFileMark::set(const QString& path, const QString& id)
{
    if (gIgnored)
        return false;
    const QByteArray value = QString::number(id.toLongLong()).toLatin1();
    // Never through a link: the mark belongs on the file the writer made.
    return ::lsetxattr(QFile::encodeName(path).constData(), kName, value.constData(), size_t(value.size()), 0) == 0;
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
    if (errno == ENODATA || errno == ERANGE)
        return State::Unmarked;
    return State::Unsupported;
}

void RecordingFileMark::setIgnoredForTests(bool ignored)
{
    gIgnored = ignored;
}
