// The recorder's core: construction, the presence socket and the way it ends.
#include "service/PlayerDaemon.h"

#include "base/Clock.h"
#include "base/Places.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/StoreWriteQueue.h"
#include "service/JournalFileCheck.h"
#include "service/PeerCredentials.h"
#include "service/PodcastRefresh.h"
#include "service/PresenceClaim.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace {
const QString kPresenceName = QString::fromLatin1(Places::DaemonSocketName);

// Which file a path names now; an empty key when there is none.
QByteArray fileKey(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':'
           + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_ctim.tv_nsec));
}
}

PlayerDaemon::PlayerDaemon(QObject* parent)
    : PlayerDaemonBase(parent)
{
    Database::instance();
    // Writes that wait for a locked store outlive this process.
    RecordingJournal::setEnabled(true);
    podcasts = new PodcastRefresh(true, this);
    broadcastRequestsPending = 0;

    // Rows a dead recorder left running lose a second of their recording with every second they
    // wait: they are taken over as soon as the loop runs, ahead of the due loop's first pass.
    QTimer::singleShot(0, this, &PlayerDaemon::takeOverLeftRows);
    QTimer::singleShot(500, this, &PlayerDaemon::checkNextRecording);
    QTimer::singleShot(500, this, &PlayerDaemon::updatePodcasts);
    listenOnPresenceSocket();
}

PlayerDaemon::PlayerDaemon(QObject* parent, bool oneShot)
    : PlayerDaemonBase(parent)
{
    Q_UNUSED(oneShot)
    Database::instance();
    // No podcast refresh: podcast answers and finished downloads of the window pass it by.
    broadcastRequestsPending = -5;
}

PlayerDaemon::~PlayerDaemon()
{
    if (localServer) {
        closePresenceSocket();
        localServer->deleteLater();
        localServer = nullptr;
    }
}

void PlayerDaemon::closePresenceSocket()
{
    // The server removes only the name it listened on, moved away at once: the socket file at the
    // presence name may be another recorder's by now (one that took the name while this one ran
    // without the lock), and only this one's own goes with it.
    const QString path = presenceSocketPath();
    const bool own = !m_socketFileKey.isEmpty() && fileKey(path) == m_socketFileKey;
    localServer->close();
    if (own)
        QFile::remove(path);
    m_socketFileKey.clear();
}

void PlayerDaemon::setTakesOverRunningRows(bool takeOver)
{
    const bool gained = takeOver && !m_takeOver;
    m_takeOver = takeOver;
    takeUpJournal();
    // The lock taken while running: left rows are taken over now, not at the next pass up to 5 s
    // later, as each second they wait is a second of their recording lost.
    if (gained)
        QTimer::singleShot(0, this, &PlayerDaemon::takeOverLeftRows);
}

void PlayerDaemon::takeUpJournal()
{
    // A store that is not open yet takes nothing: the journal waits on disk until it opens. Once
    // taken up, it is read again only for writes held there (their files could not be told).
    if (!m_takeOver || !Database::isOpen() || (m_journalTaken && !StoreWriteQueue::instance()->holdsJournalWrites()))
        return;
    m_journalTaken = StoreWriteQueue::instance()->takeOverJournal(&JournalFileCheck::check) >= 0;
}

QString PlayerDaemon::presenceSocketPath()
{
    return Places::socketPath(kPresenceName);
}

void PlayerDaemon::listenOnPresenceSocket()
{
    const QString path = presenceSocketPath();
    // Recorders that start together (without the lock, in a folder that takes no lock file)
    // look and listen one after the other; one that finds another answering leaves it the socket.
    const PresenceClaim claim(path);
    if (PresenceClaim::whoAnswers(path, PresenceProbeMs) == PresenceClaim::Answer::Another) {
        m_leftSocketToAnother = true;
        return;
    }
    localServer = new QLocalServer(this);
    // Only this user may connect; root still can, which the peer check at accept handles.
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answers on it: a socket file found here is stale. The server listens on a name of
    // this process's own, which is then moved over the presence name (replacing a stale file at
    // once), so that its close never removes a file another recorder put there.
    const QString ownName = path + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(path);
    QLocalServer::removeServer(ownName);
    bool listening = localServer->listen(ownName);
    if (listening) {
        listening = ::rename(QFile::encodeName(ownName).constData(), QFile::encodeName(path).constData()) == 0;
        if (listening)
            m_socketFileKey = fileKey(path);
        else
            localServer->close();
    }
    if (listening) {
        AddToLog(QStringLiteral("start listening to ") + kPresenceName);
        QLocalSocket probe;
        probe.connectToServer(path, QIODevice::ReadWrite);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            AddToLog(QStringLiteral("daemon found"));
            m_ownProbePending = true;
        }
    } else {
        AddToLog(QStringLiteral("error listening to ") + kPresenceName);
    }
    connect(localServer, &QLocalServer::newConnection, this, &PlayerDaemon::onExternCall);
}

bool PlayerDaemon::quitIfAnotherAnswers()
{
    if (m_quitting
        || PresenceClaim::whoAnswers(presenceSocketPath(), PresenceProbeMs) != PresenceClaim::Answer::Another)
        return m_quitting;
    quitRecorder(
        QStringLiteral("another recorder answers on its socket, exiting - %1").arg(QCoreApplication::applicationPid()));
    return true;
}

void PlayerDaemon::onExternCall()
{
    while (localServer && localServer->hasPendingConnections()) {
        QLocalSocket* socket = localServer->nextPendingConnection();
        if (!socket)
            return;
        if (!PeerCredentials::isSameUser(socket)) {
            // Whatever another user sends must not stop this user's recordings.
            AddToLog(QStringLiteral("externCall refused, peer of user %1").arg(PeerCredentials::peerUid(socket)));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, &PlayerDaemon::dataReadyRead);
        // This recorder's own looks for another (every lock retry, every take) are no calls:
        // logged, they would push the history out of the log. Its probe at the start is.
        if (PeerCredentials::peerPid(socket) == QCoreApplication::applicationPid()) {
            if (!m_ownProbePending)
                continue;
            m_ownProbePending = false;
        }
        AddToLog(QStringLiteral("externCall new connection ") + QString::number(int(socket->state())));
    }
}

void PlayerDaemon::dataReadyRead()
{
    // Any byte means "quit"; nothing is read or answered.
    quitRecorder(QStringLiteral("quit requested on ") + kPresenceName);
}

void PlayerDaemon::quitRecorder(const QString& reason)
{
    if (m_quitting)
        return;
    m_quitting = true;
    AddToLog(reason);
    finishRecordings();
    if (localServer)
        closePresenceSocket();
    // The rows of the recordings just ended reach the store before the process goes, unless
    // it stays locked for too long (what is left is then tried once more at the exit).
    StoreWriteQueue* writes = StoreWriteQueue::instance();
    if (writes->pending() == 0) {
        endEventLoop();
        return;
    }
    connect(writes, &StoreWriteQueue::drained, this, &PlayerDaemon::endEventLoop);
    QTimer::singleShot(quitWaitMs, this, &PlayerDaemon::endEventLoop);
}

void PlayerDaemon::endEventLoop()
{
    if (m_loopEnded)
        return;
    m_loopEnded = true;
    // Whether they are lost is known only after the exit's last try.
    for (const QString& id : qAsConst(*m_unwrittenAtQuit))
        AddToLog(QStringLiteral("status wartet noch auf die Datenbank...") + id);
    deleteLater();
    QCoreApplication::quit();
}

void PlayerDaemon::logRowsLeftToNextRecorder(const QSet<QString>& ids)
{
    for (const QString& id : ids)
        AddToLog(QStringLiteral("status noch nicht gespeichert, der naechste Recorder uebernimmt...") + id);
}

void PlayerDaemon::AddToInfo(QString text)
{
    Q_UNUSED(text)
}
