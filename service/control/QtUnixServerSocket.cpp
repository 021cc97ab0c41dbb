#include "service/control/QtUnixServerSocket.h"

#include "service/control/UnixAddress.h"

#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Clears the way for a new socket at the path: true when nothing is there (any more).
// Only a socket whose listener is gone (connection refused) is removed.
bool clearStaleSocket(const QByteArray& native)
{
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    sockaddr_un addr = {};
    if (!UnixAddress::fill(native, &addr))
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    int rc;
    do {
        rc = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    const int err = rc == 0 ? 0 : errno;
    ::close(probe);
    // Connected, or a full backlog (EAGAIN): someone is listening there.
    if (err != ECONNREFUSED) {
        errno = EADDRINUSE;
        return false;
    }
    return ::unlink(native.constData()) == 0 || errno == ENOENT;
}
}

QtUnixServerSocket::QtUnixServerSocket(QObject* parent)
    : QTcpServer(parent)
{ }

QtUnixServerSocket::QtUnixServerSocket(const QString& path, QObject* parent)
    : QTcpServer(parent)
{
    setPath(path);
}

QtUnixServerSocket::~QtUnixServerSocket()
{
    close();
}

bool QtUnixServerSocket::setPath(const QString& path)
{
    m_path.clear();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr = {};
    if (!UnixAddress::fill(native, &addr) || !clearStaleSocket(native))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return false;
    }
    struct stat st = {};
    ::lstat(native.constData(), &st);
    if (::listen(fd, 5) != 0 || !setSocketDescriptor(fd)) {
        ::close(fd);
        ::unlink(native.constData());
        return false;
    }
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

void QtUnixServerSocket::close()
{
    QTcpServer::close();
    if (m_path.isEmpty())
        return;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st = {};
    // A later server may have replaced a file someone removed under us: leave its socket alone.
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode)
        ::unlink(native.constData());
    m_path.clear();
}
