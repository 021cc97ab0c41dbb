#include "audio/RecordingFileMark.h"

#include "base/Places.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStringList>

#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>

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

// Notes a file whose mark failed; the files gone since are dropped, so the list stays small.
void noteFailed(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A name that cannot be one line is not noted: its file is then judged as the user's.
    if (clean.contains(QLatin1Char('\n')))
        return;
    QMutexLocker lock(&gListMutex);
    QStringList kept;
    for (const QString& listed : failedList())
        if (listed != clean && exists(listed))
            kept << listed;
    kept << clean;
    QSaveFile file(RecordingFileMark::failedListPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((kept.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.commit();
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
