#include "base/PlayerDaemonBase.h"

#include "base/Clock.h"
#include "base/Places.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {
QString& overridePath()
{
    static QString path;
    return path;
}
}

QString PlayerDaemonBase::logFilePath()
{
    return overridePath().isEmpty() ? Places::logFilePath() : overridePath();
}

void PlayerDaemonBase::setLogFilePath(const QString& path)
{
    overridePath() = path;
}

namespace {
// Renames a full log out of the way. Both processes write the log: the file is renamed only while
// the name still points at the file this process found full, so a log that the other process
// has just begun is never renamed over the older one.
void rotateWhenFull(const QFile& file, const QString& path)
{
    struct stat opened = {};
    if (::fstat(file.handle(), &opened) != 0 || opened.st_size <= PlayerDaemonBase::maxLogBytes)
        return;
    const QByteArray native = QFile::encodeName(path);
    struct stat named = {};
    if (::stat(native.constData(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
        return;
    ::rename(native.constData(), QFile::encodeName(path + QStringLiteral(".1")).constData());
}
}

QString PlayerDaemonBase::printable(const QString& text)
{
    auto isControl = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isControl(c))
            out += c;
        else if (c.unicode() < 0x100)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

void PlayerDaemonBase::AddToLog(QString text)
{
    const QString path = logFilePath();
    Places::ensureFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    // One write per entry with O_APPEND, so lines of two processes never interleave.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        fprintf(stderr, "Could not open logfile for writing: %s\n", qPrintable(file.errorString()));
        return;
    }
    if (file.size() > maxLogBytes) {
        rotateWhenFull(file, path);
        file.close();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            fprintf(stderr, "Could not open logfile for writing: %s\n", qPrintable(file.errorString()));
            return;
        }
    }
    const QString line =
        Clock::now().toString(Qt::ISODate) + QLatin1Char(' ') + printable(text) + QStringLiteral("\n\r");
    file.write(line.toUtf8());
    file.close();
}
