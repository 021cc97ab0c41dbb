/*
 * Asks the kernel through SO_PEERCRED who holds the other end of a Unix-domain socket. A null
 * socket, a negative descriptor or a failed query ends as -1, which isSameUser() never takes for
 * its own user.
 */
#include "service/PeerCredentials.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

qint64 PeerCredentials::peerUid(const QLocalSocket* socket)
{
    return socket ? peerUid(socket->socketDescriptor()) : -1;
}

namespace {
// The peer's credentials as the kernel took them at connect; false when there are none.
bool peerCredentials(int fd, struct ucred* cred)
{
    if (fd < 0)
        return false;
    socklen_t len = sizeof(*cred);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0 && len == sizeof(*cred);
}
} // namespace

qint64 PeerCredentials::peerUid(qintptr descriptor)
{
    struct ucred cred = {};
    // The uid is unsigned; widened to 64 bits, even 4294967295 stays positive and apart from -1.
    return peerCredentials(int(descriptor), &cred) ? qint64(cred.uid) : -1;
}

qint64 PeerCredentials::peerPid(const QLocalSocket* socket)
{
    struct ucred cred = {};
    return socket && peerCredentials(int(socket->socketDescriptor()), &cred) ? qint64(cred.pid) : -1;
}

bool PeerCredentials::isSameUser(const QLocalSocket* socket)
{
    return peerUid(socket) == qint64(::getuid());
}
