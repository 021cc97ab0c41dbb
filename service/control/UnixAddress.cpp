/*
 * Checks a native path and writes it into a Unix socket address.
 */
#include "service/control/UnixAddress.h"

#include "service/control/QtUnixServerSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

bool UnixAddress::fill(const QByteArray& nativePath, sockaddr_un* address)
{
    static_assert(sizeof(sockaddr_un::sun_path) > QtUnixServerSocket::MaxPathBytes, "address too small");
    if (nativePath.isEmpty() || nativePath.size() > QtUnixServerSocket::MaxPathBytes || nativePath.contains('\0')) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Supplies the terminating zero that the copy below leaves out: at most 103 bytes are copied
    // into a longer array.
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, nativePath.constData(), size_t(nativePath.size()));
    return true;
}
