/*
 * Serialises processes through an exclusive flock on a ".claim" file beside the socket, and probes
 * who listens on that socket. The constructor either keeps the locked descriptor in m_fd or leaves
 * it at -1, which held() reports. whoAnswers() is static and neither needs nor checks a claim.
 */
#include "service/PresenceClaim.h"

#include "service/PeerCredentials.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kPollMs = 10;
}

PresenceClaim::PresenceClaim(const QString& socketPath, int waitMs)
{
    const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".claim"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Polled, not blocking: a claim is held for a look and a listen, never long, and a process
    // that dies holding it lets go with its death.
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK, a flock held elsewhere, is worth polling for; other errors give up at
        // once. With waitMs 0 the flock is tried once.
        if (errno != EWOULDBLOCK || waited.elapsed() >= waitMs) {
            ::close(fd);
            return;
        }
        QThread::msleep(kPollMs);
    }
    m_fd = fd;
}

PresenceClaim::~PresenceClaim()
{
    // Closing drops the flock. The file stays, so later claims lock the same inode.
    if (m_fd >= 0)
        ::close(m_fd);
}

PresenceClaim::Answer PresenceClaim::whoAnswers(const QString& socketPath, int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath, QIODevice::ReadWrite);
    if (!probe.waitForConnected(timeoutMs))
        return Answer::Nobody;
    Answer answer = Answer::Nobody;
    // A listener that fails the same-user check is reported as Nobody.
    if (PeerCredentials::isSameUser(&probe))
        answer = PeerCredentials::peerPid(&probe) == QCoreApplication::applicationPid() ? Answer::ThisProcess
                                                                                        : Answer::Another;
    probe.disconnectFromServer();
    return answer;
}
