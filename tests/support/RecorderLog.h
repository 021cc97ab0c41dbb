#pragma once
// Header-only, so that only tests that use it need the core library.
#include "base/PlayerDaemonBase.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>

namespace RecorderLog {
// The recorder log's entries with their time stamps, oldest first.
inline QStringList logEntries()
{
    QFile f(PlayerDaemonBase::logFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

// The texts of the entries, without their time stamps, oldest first.
inline QStringList logTexts()
{
    QStringList texts;
    for (const QString& line : logEntries()) {
        const QString text = line.section(QLatin1Char(' '), 1);
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

// True while the process runs (a reaped or never started one is not).
inline bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}
}
