/*
 * Sends one command over a fresh connection and turns a failed connection or wait into an empty
 * reply, which succeeds() takes as false.
 */
#include "service/control/ServiceRequest.h"

#include "service/control/QtUnixSocket.h"

#include <QDeadlineTimer>

QString ServiceRequest::ask(const QString& socketPath, const QString& command, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QtUnixSocket socket;
    if (!socket.connectTo(socketPath, timeoutMs))
        return QString();
    socket.write(command.toLatin1() + "\r\n");
    socket.flush();
    // Connecting and waiting share one deadline: if connecting took 1000 of 5000 ms, 4000 remain.
    // A spent deadline still waits 1 ms.
    if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        return QString();
    QByteArray reply = socket.readAll();
    const int nul = reply.indexOf('\0');
    if (nul >= 0)
        reply.truncate(nul);
    socket.close();
    return QString::fromLatin1(reply);
}

bool ServiceRequest::succeeds(const QString& socketPath, const QString& command, int timeoutMs)
{
    return ask(socketPath, command, timeoutMs) == QLatin1String("true");
}
