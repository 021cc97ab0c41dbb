#include "service/PeerCredentials.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

qint64 PeerCredentials::peerUid(const QLocalSocket* socket)
{
    return socket ? peerUid(socket->socketDescriptor()) : -1;
}

qint64 PeerCredentials::peerUid(qintptr descriptor)
{
    const int fd = int(descriptor);
    if (fd < 0)
        return -1;
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return -1;
    return qint64(cred.uid);
}

qint64 PeerCredentials::peerPid(const QLocalSocket* socket)
{
    const int fd = socket ? int(socket->socketDescriptor()) : -1;
    if (fd < 0)
        return -1;
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return -1;
    return qint64(cred.pid);
}

bool PeerCredentials::isSameUser(const QLocalSocket* socket)
{
    return peerUid(socket) == qint64(::getuid());
}
