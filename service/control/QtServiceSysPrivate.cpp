/*
 * Serves the control connections of a running service inside its event loop. A new connection is
 * first checked for its user, then gets a socket object and a text buffer of its own. Arriving
 * bytes collect in that buffer until a line is complete, and each line is turned into a call on
 * the service object and a one-word answer. The buffer lives from the accepted connection to its
 * disconnect.
 */
#include "service/control/QtServiceSysPrivate.h"

#include "service/PeerCredentials.h"
#include "service/control/ServiceAddress.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <unistd.h>

QtServiceSysPrivate::QtServiceSysPrivate(QtServiceBase::ServiceFlags flags, QObject* parent)
    : QtUnixServerSocket(parent)
    , serviceFlags(flags)
{ }

// Without a service object the identity stays empty, and the next call tries again.
const QByteArray& QtServiceSysPrivate::ident()
{
    if (m_ident.isEmpty() && QtServiceBase::instance())
        m_ident = ServiceAddress::encodedName(QtServiceBase::instance()->serviceName()).toLatin1();
    return m_ident;
}

void QtServiceSysPrivate::incomingConnection(qintptr socketDescriptor)
{
    // Root passes the folder's permissions; only the peer's own credentials tell who calls.
    const qint64 peer = PeerCredentials::peerUid(socketDescriptor);
    // Compared as 64-bit numbers, so a negative result can never equal a user id.
    if (peer != qint64(::getuid())) {
        ::close(int(socketDescriptor));
        if (QtServiceBase* base = QtServiceBase::instance())
            base->logMessage(QStringLiteral("Control connection of user %1 refused").arg(peer), QtServiceBase::Warning);
        return;
    }
    auto* socket = new QTcpSocket(this);
    // On failure the descriptor still belongs to this method and is closed by hand; on success the
    // socket object owns it.
    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(int(socketDescriptor));
        delete socket;
        return;
    }
    m_buffers.insert(socket, QString());
    connect(socket, &QTcpSocket::readyRead, this, &QtServiceSysPrivate::slotReady);
    connect(socket, &QTcpSocket::disconnected, this, &QtServiceSysPrivate::slotClosed);
}

void QtServiceSysPrivate::slotReady()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket || !m_buffers.contains(socket))
        return;
    QString& buffer = m_buffers[socket];
    buffer += QString::fromLatin1(socket->readAll());
    int end;
    // One read may hold part of a line or several lines. "ali" waits in the buffer until "ve\r\n"
    // arrives and completes "alive"; two full lines are answered in turn.
    while ((end = buffer.indexOf(QLatin1String("\r\n"))) >= 0) {
        const QString command = buffer.left(end);
        buffer.remove(0, end + 2);
        socket->write(answer(command).toLatin1());
    }
    // After "terminate" the event loop is about to end, so the answer has to be sent now.
    socket->flush();
}

void QtServiceSysPrivate::slotClosed()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    if (!socket)
        return;
    m_buffers.remove(socket);
    // The socket is still emitting the signal that led here, so it is deleted later from the event
    // loop.
    socket->deleteLater();
}

QString QtServiceSysPrivate::answer(const QString& command)
{
    static const QString yes = QStringLiteral("true");
    static const QString no = QStringLiteral("false");
    QtServiceBase* base = QtServiceBase::instance();
    if (!base)
        return no;
    if (command == QLatin1String("terminate")) {
        if (serviceFlags & QtServiceBase::CannotBeStopped)
            return no;
        base->stop();
        // quit() only asks the loop to end, so the answer can still be returned and written.
        QCoreApplication::quit();
        return yes;
    }
    if (command == QLatin1String("pause") || command == QLatin1String("resume")) {
        if (!(serviceFlags & QtServiceBase::CanBeSuspended))
            return no;
        if (command == QLatin1String("pause"))
            base->pause();
        else
            base->resume();
        return yes;
    }
    if (command == QLatin1String("alive"))
        return yes;
    // Needs at least one character after the colon: "num:7" passes 7, "num:" is refused, and
    // "num:x" passes 0 and is still answered "true".
    if (command.length() > 4 && command.startsWith(QLatin1String("num:"))) {
        base->processCommand(command.mid(4).toInt());
        return yes;
    }
    return no;
}
