#pragma once
#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>

class QLocalSocket;
class QTimer;

// The window's command socket: later starts of the program hand their argument over it.
// Only this user's peers are heard; each one is read until it closes (capped in size and
// time) and what came is queued as one command. The queue hands on one command per pass of
// the event loop, in the order the commands came, so a burst never holds the window up.
// Connections being read and commands waiting together are bounded; past the bound a new
// connection is closed unread (and logged), nothing below it is lost.
class CommandServer : public QObject
{
    Q_OBJECT
public:
    explicit CommandServer(QObject* parent = nullptr);

    // Listens at path. When the name is taken, the old socket is replaced only when nobody
    // answers on it (a crashed window); a live window keeps its server and this one stays deaf.
    bool listen(const QString& path, QLocalServer::SocketOptions options = QLocalServer::UserAccessOption);
    bool isListening() const;
    QString fullServerName() const;

    static constexpr int maxCommandBytes = 64 * 1024;
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    // Connections being read plus commands waiting; tests lower it.
    static constexpr int defaultMaxAccepted = 512;
    void setMaxAccepted(int count) { m_maxAccepted = count; }
    // The bytes of all waiting commands together (a command that would pass it is dropped).
    static constexpr qint64 maxQueuedBytes = 4 * 1024 * 1024;
    int queuedCommands() const { return m_queue.size(); }

    // Decides whether a connected peer may give commands (default: the same user only).
    using PeerCheck = std::function<bool(const QLocalSocket*)>;
    void setPeerCheck(PeerCheck check);

    // The text of a command as it came over the socket: UTF-8 up to the first NUL.
    static QString commandText(const QByteArray& bytes);

signals:
    // One command, taken from the queue.
    void commandReceived(const QString& command);
    // A connection was dropped without a command (another user's peer, or nothing sent).
    void connectionIgnored();
    // A connection or its command was refused because the bound was reached.
    void commandRefused();

public slots:
    void onExternCall();
    void onReadyRead();

private:
    struct Pending
    {
        QByteArray bytes;
        QTimer* timer = nullptr;
    };
    void finish(QLocalSocket* socket);
    void enqueue(const QString& command, qint64 bytes);
    void dispatchNext();
    void refuse(const QString& why);

    QLocalServer* m_server;
    QHash<QLocalSocket*, Pending> m_pending;
    int m_readTimeoutMs = 2000;
    PeerCheck m_peerCheck;
    QQueue<QPair<QString, qint64>> m_queue;
    qint64 m_queuedBytes = 0;
    int m_maxAccepted = defaultMaxAccepted;
    QTimer m_dispatch;
    bool m_dispatching = false;
    // Refusals are logged once per overflow, not per connection.
    bool m_refusing = false;
};
