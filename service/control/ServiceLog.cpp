#include "service/control/ServiceLog.h"

#include <syslog.h>

namespace {
ServiceLog::Sink& customSink()
{
    static ServiceLog::Sink sink;
    return sink;
}

void toSyslog(const QByteArray& ident, int priority, const QStringList& lines)
{
    // openlog keeps the pointer: ident outlives the closelog below.
    ::openlog(ident.constData(), LOG_PID, LOG_DAEMON);
    for (const QString& line : lines)
        ::syslog(priority, "%s", line.toLocal8Bit().constData()); // the text is never the format
    ::closelog();
}
}

void ServiceLog::write(const QByteArray& ident, int priority, const QStringList& lines)
{
    if (customSink())
        customSink()(ident, priority, lines);
    else
        toSyslog(ident, priority, lines);
}

void ServiceLog::setSink(Sink sink)
{
    customSink() = std::move(sink);
}
