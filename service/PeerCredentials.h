#pragma once
#include <QtGlobal>

class QLocalSocket;

// Who is at the other end of a connected local socket. The sockets live in the user's own
// folder, but root passes any folder's permissions, so a server must still look at its peer.
class PeerCredentials
{
public:
    // The peer's user id, or -1 when the system does not tell it.
    static qint64 peerUid(const QLocalSocket* socket);
    // The same for a connected Unix-domain socket descriptor.
    static qint64 peerUid(qintptr descriptor);
    // The peer's process id (for a server, the process that listens), or -1 when not told.
    static qint64 peerPid(const QLocalSocket* socket);
    // True only when the peer is known to run as this process's user.
    static bool isSameUser(const QLocalSocket* socket);
};
