#include "service/PeerCredentials.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

qint64 PeerCredentials::peerUid(const QLocalSocket* socket)
{
    if (!socket)
        return -1;
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return -1;
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return -1;
    return qint64(cred.uid);
}

bool PeerCredentials::isSameUser(const QLocalSocket* socket)
{
    return peerUid(socket) == qint64(::getuid());
}
