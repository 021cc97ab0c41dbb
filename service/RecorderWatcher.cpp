#include "service/RecorderWatcher.h"

#include "base/Clock.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "service/DueRecordings.h"
#include "service/PeerCredentials.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "service/RecorderStop.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#include <csignal>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// Room a new recorder needs in the data folder for its lock and the store's journal.
constexpr qint64 kFolderRoomBytes = 64 * 1024;

// The file at path as it is on disk (which file, its size and time); empty when there is none.
QByteArray fileIdentity(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
           + QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

bool folderTakesFiles(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statvfs vfs = {};
    if (::access(path.constData(), W_OK) != 0 || ::statvfs(path.constData(), &vfs) != 0)
        return false;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize) >= kFolderRoomBytes;
}
}

RecorderWatcher::RecorderWatcher(const QString& program, QObject* parent)
    : QObject(parent)
    , m_program(program)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &RecorderWatcher::look);
    connect(RecorderStop::instance(), &RecorderStop::stopping, this, &RecorderWatcher::onStopOnPurpose);
}

RecorderWatcher::~RecorderWatcher()
{
    // Our own end closes the connection: that is no recorder going away.
    if (m_socket)
        m_socket->disconnect(this);
}

void RecorderWatcher::start(int firstLookMs)
{
    m_why = QStringLiteral("no recorder answered");
    lookAgainIn(firstLookMs);
}

void RecorderWatcher::setTimings(int lookAgainMs, int retryMs)
{
    m_lookAgainMs = lookAgainMs;
    m_retryMs = retryMs;
}

qint64 RecorderWatcher::liveLockHolder()
{
    QLockFile lock(Places::recorderLockPath());
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0)
        return 0;
    // A process of another user (EPERM) cannot hold this user's lock file.
    return ::kill(pid_t(pid), 0) == 0 ? pid : 0;
}

void RecorderWatcher::lookAgainIn(int ms)
{
    m_next.start(qMax(0, ms));
}

void RecorderWatcher::look()
{
    dropSocket();
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &RecorderWatcher::onConnected);
    connect(m_socket, &QLocalSocket::disconnected, this, &RecorderWatcher::onClosed);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &RecorderWatcher::onError);
    // Read-only: nothing is ever written, since any byte would end the recorder.
    m_socket->connectToServer(PlayerDaemon::presenceSocketPath(), QIODevice::ReadOnly);
}

void RecorderWatcher::onConnected()
{
    if (!m_socket || m_attached)
        return;
    if (!PeerCredentials::isSameUser(m_socket)) {
        dropSocket();
        noAnswer();
        return;
    }
    if (m_held) {
        const qint64 holder = liveLockHolder();
        if (holder != 0 && holder == m_stoppedPid) {
            // The stopped recorder, not yet at its quit byte: not one started elsewhere.
            dropSocket();
            lookAgainIn(m_retryMs);
            return;
        }
    }
    if (m_startsWithoutAnswer > 0 || m_loggedHolder != 0 || m_held)
        PlayerDaemonBase::AddToLog(QStringLiteral("recorder answers again"));
    m_held = false;
    m_stoppedPid = 0;
    m_attached = true;
    m_startsWithoutAnswer = 0;
    m_loggedHolder = 0;
    emit attached();
}

void RecorderWatcher::onClosed()
{
    if (!m_attached)
        return;
    m_attached = false;
    if (m_held) {
        PlayerDaemonBase::AddToLog(QStringLiteral("recorder went away (stopped on purpose)"));
        dropSocket();
        lookAgainIn(m_retryMs);
        return;
    }
    m_why = QStringLiteral("its socket closed");
    PlayerDaemonBase::AddToLog(QStringLiteral("recorder went away (") + m_why + QStringLiteral(")"));
    dropSocket();
    lookAgainIn(m_lookAgainMs);
}

void RecorderWatcher::onError()
{
    // A connected socket's errors end in disconnected(); only a failed look counts here.
    if (m_attached || !m_socket)
        return;
    dropSocket();
    noAnswer();
}

void RecorderWatcher::noAnswer()
{
    // Only a recorder started elsewhere, the next planned recording or a replaced program ends the hold.
    if (m_held && !holdEnds()) {
        lookAgainIn(m_retryMs);
        return;
    }
    const qint64 holder = liveLockHolder();
    if (holder != 0) {
        // Never a second recorder: this one may be finishing its files, or its socket file was removed.
        if (holder != m_loggedHolder)
            PlayerDaemonBase::AddToLog(
                QStringLiteral("recorder (pid %1) holds the lock but does not answer, waiting").arg(holder));
        m_loggedHolder = holder;
        lookAgainIn(m_retryMs);
        return;
    }
    m_loggedHolder = 0;
    if (m_startsWithoutAnswer > 0 && m_sinceStart.isValid() && m_sinceStart.elapsed() < m_startWaitMs) {
        // The recorder started last did not answer: started again once its wait is over, or at
        // once when what kept it out (a lock file, a full or read-only data folder) has changed.
        const StartConditions now = startConditions();
        if (!m_seenAfterStartValid) {
            m_seenAfterStart = now;
            m_seenAfterStartValid = true;
        }
        if (now == m_seenAfterStart) {
            lookAgainIn(int(qMin<qint64>(m_retryMs, m_startWaitMs - m_sinceStart.elapsed())));
            return;
        }
        m_why = QStringLiteral("what its start depends on has changed");
    }
    const QString why = m_why;
    PlayerDaemonBase::AddToLog(QStringLiteral("starting a new recorder: ") + why);
    if (RecorderLauncher::startRecorder(m_program))
        emit recorderStarted(why);
    m_why = QStringLiteral("the recorder started last did not answer");
    // A recorder that dies at once is not restarted in a tight loop.
    const int shift = qMin(m_startsWithoutAnswer, 16);
    ++m_startsWithoutAnswer;
    m_startWaitMs = int(qMin<qint64>(qint64(m_retryMs) << shift, maxRetryMs));
    m_sinceStart.start();
    m_seenAfterStartValid = false;
    lookAgainIn(qMin(m_retryMs, m_startWaitMs));
}

bool RecorderWatcher::holdEnds()
{
    QString which;
    const QByteArray program = fileIdentity(m_program);
    if (!program.isEmpty() && program != m_heldProgram) {
        which = QStringLiteral("the program file was replaced");
    } else {
        const QDateTime now = Clock::now();
        const DueRecordings::Planned next = DueRecordings::nextPlanned(now);
        // The recorder takes a recording up this long before its start; one whose start does not
        // parse is never due, so it holds nothing up.
        if (next.id.isEmpty() || !next.start.isValid() || next.start.addSecs(-DueRecordings::LeadSeconds) > now)
            return false;
        which = QStringLiteral("planned recording %1 starts at %2").arg(next.id, next.start.toString(Qt::ISODate));
    }
    PlayerDaemonBase::AddToLog(QStringLiteral("stop on purpose ends: ") + which);
    m_held = false;
    m_stoppedPid = 0;
    m_why = which;
    return true;
}

RecorderWatcher::StartConditions RecorderWatcher::startConditions() const
{
    return {fileIdentity(Places::recorderLockPath()), fileIdentity(m_program), folderTakesFiles(Places::dataFolder())};
}

void RecorderWatcher::onStopOnPurpose()
{
    if (!m_held)
        PlayerDaemonBase::AddToLog(QStringLiteral(
            "recorder stopped on purpose: no new one before the next planned recording or a new program file"));
    m_held = true;
    m_stoppedPid = liveLockHolder();
    m_heldProgram = fileIdentity(m_program);
    m_startsWithoutAnswer = 0;
    m_loggedHolder = 0;
    // A start put off for long (one that never answered) no longer sets the pace of the looks.
    if (!m_attached && m_next.isActive())
        lookAgainIn(m_retryMs);
}

void RecorderWatcher::dropSocket()
{
    if (!m_socket)
        return;
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
