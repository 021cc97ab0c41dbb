#pragma once
#include "service/control/QtServiceBase.h"
#include "service/control/QtUnixServerSocket.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class QTcpSocket;

// The running service's control socket: answers each complete "\r\n" line of a peer of this
// user with "true" or "false"; connections of other users are closed unread.
class QtServiceSysPrivate : public QtUnixServerSocket
{
    Q_OBJECT
public:
    explicit QtServiceSysPrivate(QtServiceBase::ServiceFlags flags, QObject* parent = nullptr);

    // The syslog identity (the encoded service name), made on first use.
    const QByteArray& ident();

    QtServiceBase::ServiceFlags serviceFlags;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void slotReady();
    void slotClosed();

private:
    QString answer(const QString& command);

    QByteArray m_ident;
    QHash<QTcpSocket*, QString> m_buffers;
};
