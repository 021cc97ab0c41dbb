#pragma once
#include <QObject>
#include <QString>

// The log call of both processes. The recorder class derives from this so that
// PlayerDaemon::AddToLog works as written, while core code that must not depend
// on the recorder calls PlayerDaemonBase::AddToLog.
class PlayerDaemonBase : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Appends "<ISO local date-time> <text>\n\r" in UTF-8 to the recorder's log. A log past
    // maxLogBytes is first renamed to "<log>.1" (replacing the older one) and a new one begun.
    // Control characters in the text are escaped (printable), so every call stays one line.
    static void AddToLog(QString text);
    // The text with every control character (NUL, CR, LF, the C1 codes, line and paragraph
    // separators) written as "\xNN" or "\uNNNN": a name from outside cannot break or forge a line.
    static QString printable(const QString& text);
    static constexpr qint64 maxLogBytes = 5 * 1024 * 1024;
    // Where the log goes (the data folder's interfaceOut/daemon.log unless a test changed it).
    static QString logFilePath();
    static void setLogFilePath(const QString& path);
};
