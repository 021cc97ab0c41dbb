/*
 * Passes one byte string over a local socket to a window already running, once the other end
 * proves to belong to the same user.
 */
#include "service/CommandHandOff.h"

#include "base/Places.h"
#include "service/PeerCredentials.h"

#include <QLocalSocket>

bool CommandHandOff::handOff(const QByteArray& argument, int connectMs)
{
    QLocalSocket socket;
    socket.connectToServer(Places::socketPath(QString::fromLatin1(Places::GuiSocketName)), QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectMs))
        return false;
    // A link's command goes to this user's own window only.
    if (!PeerCredentials::isSameUser(&socket)) {
        socket.abort();
        return false;
    }
    socket.write(argument);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    // With nothing left to send the socket may be disconnected already; then there is nothing to
    // wait for.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
    return true;
}
