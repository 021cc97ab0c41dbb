#pragma once
#include <QByteArray>
#include <QStringList>

#include <functional>

// Where a running service's log lines go: the system log by default; tests put a sink of
// their own in its place.
class ServiceLog
{
public:
    // ident: the syslog identity; priority: a syslog priority (LOG_ERR, LOG_WARNING, LOG_INFO).
    using Sink = std::function<void(const QByteArray& ident, int priority, const QStringList& lines)>;

    static void write(const QByteArray& ident, int priority, const QStringList& lines);
    // An empty sink brings back the system log.
    static void setSink(Sink sink);
};
