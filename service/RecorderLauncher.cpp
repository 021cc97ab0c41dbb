#include "service/RecorderLauncher.h"

#include "base/PlayerDaemonBase.h"
#include "service/PeerCredentials.h"
#include "service/PlayerDaemon.h"

#include <QLocalSocket>
#include <QProcess>

namespace {
bool gStarted = false;
}

bool RecorderLauncher::recorderAnswers(int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(PlayerDaemon::presenceSocketPath(), QIODevice::ReadWrite);
    if (!probe.waitForConnected(timeoutMs))
        return false;
    const bool ours = PeerCredentials::isSameUser(&probe);
    probe.disconnectFromServer();
    return ours;
}

bool RecorderLauncher::startRecorder(const QString& program)
{
    // The program and its argument as two items: a path with blanks stays one path. Started
    // detached, it runs in a session of its own (no terminal), so closing the window's terminal
    // does not end it.
    const bool ok = QProcess::startDetached(program, {QStringLiteral("daemon")});
    if (!ok)
        PlayerDaemonBase::AddToLog(QStringLiteral("unable to start the recorder ") + program);
    gStarted = gStarted || ok;
    return ok;
}

bool RecorderLauncher::ensureRunning(const QString& program)
{
    if (recorderAnswers())
        return false;
    return startRecorder(program);
}

bool RecorderLauncher::startedRecorder()
{
    return gStarted;
}
