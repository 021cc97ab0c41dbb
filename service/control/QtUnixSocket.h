#pragma once
#include <QString>
#include <QTcpSocket>

// A connected Unix-domain stream socket, used through QTcpSocket.
class QtUnixSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit QtUnixSocket(QObject* parent = nullptr);

    // Connects to the socket file at the path, trying at most msecs while the listener's queue
    // is full. False (and no descriptor kept) when nobody listens there or the path is too long.
    bool connectTo(const QString& path, int msecs = 5000);
};
