/*
 * Announces a deliberate stop through one process-wide signal object, then writes to the
 * recorder's presence socket.
 */
#include "service/RecorderStop.h"

#include "service/PlayerDaemon.h"

#include <QLocalSocket>

RecorderStop* RecorderStop::instance()
{
    static RecorderStop stop;
    return &stop;
}

bool RecorderStop::stopOnPurpose(int connectMs, int writeMs)
{
    emit instance()->stopping();
    // Any data on the recorder's presence socket makes it quit.
    QLocalSocket socket;
    socket.connectToServer(PlayerDaemon::presenceSocketPath(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectMs))
        return false;
    socket.write("terminate");
    socket.waitForBytesWritten(writeMs);
    socket.disconnectFromServer();
    // True tells that the connection was made, not that the bytes went out or the recorder has
    // ended.
    return true;
}
