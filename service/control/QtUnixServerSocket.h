#pragma once
#include <QString>
#include <QTcpServer>

#include <sys/types.h>

// A listening Unix-domain stream socket at a file path, served through QTcpServer.
// Binding replaces only a socket file that nobody answers: a live server keeps its socket and
// a file that is not a socket is never deleted. Paths longer than 103 bytes are refused.
class QtUnixServerSocket : public QTcpServer
{
    Q_OBJECT
public:
    explicit QtUnixServerSocket(QObject* parent = nullptr);
    QtUnixServerSocket(const QString& path, QObject* parent = nullptr);
    ~QtUnixServerSocket() override;

    // Listens at the path; on failure the server stays without a path (and returns false).
    bool setPath(const QString& path);
    QString path() const { return m_path; }
    // Stops listening and removes the socket file, if it is still the one this server made.
    void close();

    // The longest path a socket address holds (it needs a terminating zero).
    static constexpr int MaxPathBytes = 103;

private:
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
