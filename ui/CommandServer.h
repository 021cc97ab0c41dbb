#pragma once
#include <QByteArray>
#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>

class QLocalSocket;
class QTimer;

// The window's command socket: later starts of the program hand their argument over it.
// Only this user's peers are heard; each one is read until it closes (capped in size and
// time) and what came is handed on as one command.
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

    // Decides whether a connected peer may give commands (default: the same user only).
    using PeerCheck = std::function<bool(const QLocalSocket*)>;
    void setPeerCheck(PeerCheck check);

    // The text of a command as it came over the socket: UTF-8 up to the first NUL.
    static QString commandText(const QByteArray& bytes);

signals:
    void commandReceived(const QString& command);
    // A connection was dropped without a command (another user's peer, or nothing sent).
    void connectionIgnored();

public slots:
    void onExternCall();
    void onReadyRead();

private:
    struct Pending
    {
        QByteArray bytes;
        QTimer* timer = nullptr;
        bool done = false;
    };
    void finish(QLocalSocket* socket);

    QLocalServer* m_server;
    QHash<QLocalSocket*, Pending> m_pending;
    int m_readTimeoutMs = 2000;
    PeerCheck m_peerCheck;
};
