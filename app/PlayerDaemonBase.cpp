/*
 * Appends timestamped entries to the log, opening and closing the file for each one. The path is
 * looked up anew every time, so a changed path takes effect from the next entry.
 */
#include "app/PlayerDaemonBase.h"

#include "app/Clock.h"
#include "app/Places.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
QString& overridePath()
{
    static QString path;
    return path;
}
}

QString PlayerDaemonBase::logFilePath()
{
    // An empty override means the default path, so setting an empty string goes back to it.
    return overridePath().isEmpty() ? Places::logFilePath() : overridePath();
}

void PlayerDaemonBase::setLogFilePath(const QString& path)
{
    overridePath() = path;
}

void PlayerDaemonBase::AddToLog(QString text)
{
    const QString path = logFilePath();
    // Opening a file for append does not create its folder, so that comes first.
    Places::ensureFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    // One write per entry with O_APPEND, so lines of two processes never interleave.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        fprintf(stderr, "Could not open logfile for writing: %s\n", qPrintable(file.errorString()));
        return;
    }
    const QString line = Clock::now().toString(Qt::ISODate) + QLatin1Char(' ') + text + QStringLiteral("\n\r");
    file.write(line.toUtf8());
    file.close();
}
