/*
 * Connects a Unix-domain stream descriptor by hand and then gives it to QTcpSocket as one already
 * connected. The address is checked before a descriptor is opened, so a refused path leaves
 * nothing to close.
 */
#include "service/control/QtUnixSocket.h"

#include "service/control/UnixAddress.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

QtUnixSocket::QtUnixSocket(QObject* parent)
    : QTcpSocket(parent)
{ }

bool QtUnixSocket::connectTo(const QString& path, int msecs)
{
    sockaddr_un addr = {};
    if (!UnixAddress::fill(QFile::encodeName(path), &addr))
        return false;
    // Non-blocking: a listener whose queue is full would otherwise hold the caller for good.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(msecs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && !deadline.hasExpired()) {
            QThread::msleep(10);
            continue;
        }
        ::close(fd);
        return false;
    }
    // From here on the socket object holds the descriptor; on each failing path up to and
    // including this call it is closed by hand.
    if (!setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        return false;
    }
    return true;
}
