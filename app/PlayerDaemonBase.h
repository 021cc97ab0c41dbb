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

    // Appends "<ISO local date-time> <text>\n\r" in UTF-8 to the recorder's log.
    static void AddToLog(QString text);
    // Where the log goes (the data folder's interfaceOut/daemon.log unless a test changed it).
    static QString logFilePath();
    static void setLogFilePath(const QString& path);
};
