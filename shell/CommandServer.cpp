#include "shell/CommandServer.h"

#include "base/PlayerDaemonBase.h"
#include "service/PeerCredentials.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

CommandServer::CommandServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_peerCheck(&PeerCredentials::isSameUser)
{
    connect(m_server, &QLocalServer::newConnection, this, &CommandServer::onExternCall);
    // Taken up in a later pass of the event loop: input, painting and new connections come
    // between two commands.
    m_dispatch.setSingleShot(true);
    m_dispatch.setInterval(0);
    connect(&m_dispatch, &QTimer::timeout, this, &CommandServer::dispatchNext);
}

bool CommandServer::listen(const QString& path, QLocalServer::SocketOptions options)
{
    if (path.isEmpty())
        return false;
    // Qt binds aside and renames into place, which would take the name from a live window:
    // ask first whether someone answers there.
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.abort();
            PlayerDaemonBase::AddToLog(QStringLiteral("command socket in use by a running window: ") + path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    m_server->setSocketOptions(options);
    if (!m_server->listen(path)) {
        PlayerDaemonBase::AddToLog(QStringLiteral("error listening to ") + path + QStringLiteral(": ")
                                   + m_server->errorString());
        return false;
    }
    return true;
}

bool CommandServer::isListening() const
{
    return m_server->isListening();
}

QString CommandServer::fullServerName() const
{
    return m_server->fullServerName();
}

void CommandServer::setPeerCheck(PeerCheck check)
{
    m_peerCheck = check ? std::move(check) : PeerCheck(&PeerCredentials::isSameUser);
}

QString CommandServer::commandText(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

void CommandServer::onExternCall()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!m_peerCheck(socket)) {
            // Root reaches any folder; the peer itself decides who may command us.
            socket->abort();
            emit connectionIgnored();
            continue;
        }
        if (m_pending.size() + m_queue.size() >= m_maxAccepted) {
            socket->abort();
            refuse(QStringLiteral("too many commands waiting"));
            continue;
        }
        Pending& pending = m_pending[socket];
        pending.timer = new QTimer(socket);
        pending.timer->setSingleShot(true);
        connect(pending.timer, &QTimer::timeout, this, [this, socket] { finish(socket); });
        pending.timer->start(m_readTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, &CommandServer::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.remove(socket); });
        if (socket->bytesAvailable() > 0)
            onReadyRead();
        // A peer that wrote and left before we looked is already unconnected.
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish(socket);
    }
}

void CommandServer::onReadyRead()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket) {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it.key()->bytesAvailable() > 0) {
                socket = it.key();
                break;
            }
        }
    }
    auto it = m_pending.find(socket);
    if (!socket || it == m_pending.end())
        return;
    const qint64 room = maxCommandBytes - it->bytes.size();
    it->bytes += socket->read(room);
    if (it->bytes.size() >= maxCommandBytes)
        finish(socket);
}

void CommandServer::finish(QLocalSocket* socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    if (it->bytes.size() < maxCommandBytes)
        it->bytes += socket->read(maxCommandBytes - it->bytes.size());
    const QByteArray bytes = it->bytes;
    QTimer* timer = it->timer;
    // Read out: it no longer counts against the bound.
    m_pending.erase(it);
    timer->stop();
    if (socket->state() != QLocalSocket::UnconnectedState)
        socket->abort();
    // A connection that says nothing is a presence probe of another start, not a command.
    if (bytes.isEmpty())
        emit connectionIgnored();
    else
        enqueue(commandText(bytes), bytes.size());
}

void CommandServer::enqueue(const QString& command, qint64 bytes)
{
    if (m_queuedBytes + bytes > maxQueuedBytes) {
        refuse(QStringLiteral("commands waiting too large"));
        return;
    }
    m_queue.enqueue({command, bytes});
    m_queuedBytes += bytes;
    if (!m_dispatching && !m_dispatch.isActive())
        m_dispatch.start();
}

void CommandServer::dispatchNext()
{
    if (m_queue.isEmpty())
        return;
    const QPair<QString, qint64> next = m_queue.dequeue();
    m_queuedBytes -= next.second;
    if (m_queue.isEmpty())
        m_refusing = false;
    // Armed again only once the command has returned: a command that opens a dialog of its own
    // (a nested event loop) keeps the ones behind it waiting, never runs them inside it.
    QPointer<CommandServer> alive(this);
    m_dispatching = true;
    emit commandReceived(next.first);
    if (!alive)
        return;
    m_dispatching = false;
    if (!m_queue.isEmpty() && !m_dispatch.isActive())
        m_dispatch.start();
}

void CommandServer::refuse(const QString& why)
{
    if (!m_refusing)
        PlayerDaemonBase::AddToLog(QStringLiteral("command refused: ") + why);
    m_refusing = true;
    emit commandRefused();
}
