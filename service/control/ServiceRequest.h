#pragma once
#include <QString>

// One control command to a service's socket and its reply.
class ServiceRequest
{
public:
    // How long a caller waits at most: to connect, and then for the reply.
    static constexpr int TimeoutMs = 5000;

    // Sends command + "\r\n" (Latin-1) and returns the reply up to its first NUL byte; an empty
    // text when nobody listens, the peer closes or nothing comes back in time.
    static QString ask(const QString& socketPath, const QString& command, int timeoutMs = TimeoutMs);
    // True when the reply is "true".
    static bool succeeds(const QString& socketPath, const QString& command, int timeoutMs = TimeoutMs);
};
