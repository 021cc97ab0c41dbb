#pragma once
#include <QByteArray>

struct sockaddr_un;

// The address of a Unix-domain socket file.
namespace UnixAddress {
// Fills the address for a native path; false (address untouched) for an empty path or one
// longer than QtUnixServerSocket::MaxPathBytes, which is refused rather than cut.
bool fill(const QByteArray& nativePath, sockaddr_un* address);
}
