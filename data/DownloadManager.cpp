#include "data/DownloadManager.h"

#include "base/PlayerDaemonBase.h"
#include "base/PortalUrl.h"
#include "data/BoundedReply.h"
#include "data/ClientIdGate.h"
#include "data/InterfaceStatus.h"
#include "data/WebEnvelope.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {
int gTransferTimeoutMs = 30000;
qint64 gMaxReplyBytes = DownloadManager::defaultMaxReplyBytes;

// The log brackets the parse, so what the loop did meanwhile can be seen beside it.
QJsonDocument parseLarge(const QByteArray& body)
{
    PlayerDaemonBase::AddToLog(QStringLiteral("answer of %1 bytes: parsing").arg(body.size()));
    QJsonDocument parsed = QJsonDocument::fromJson(body);
    PlayerDaemonBase::AddToLog(QStringLiteral("answer of %1 bytes: parsed").arg(body.size()));
    return parsed;
}
}

qint64 DownloadManager::maxReplyBytes()
{
    return gMaxReplyBytes;
}

void DownloadManager::setMaxReplyBytes(qint64 bytes)
{
    gMaxReplyBytes = bytes;
}

int DownloadManager::transferTimeoutMs()
{
    return gTransferTimeoutMs;
}

void DownloadManager::setTransferTimeoutMs(int ms)
{
    gTransferTimeoutMs = ms;
}

DownloadManager::DownloadManager()
{
    // A hung portal must not leave the callers' busy states set forever.
    manager.setTransferTimeout(gTransferTimeoutMs);
    connect(&manager, &QNetworkAccessManager::finished, this, &DownloadManager::downloadFinished);
}

DownloadManager::~DownloadManager()
{
    // Aborting emits finished() synchronously; nobody may hear of it once we are going away.
    disconnect(&manager, nullptr, this, nullptr);
    const QList<QNetworkReply*> replies = pendingReplies;
    pendingReplies.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkReply* DownloadManager::doRequest(QJsonObject request)
{
    ClientIdGate* gate = ClientIdGate::instance();
    if (gate->mustWait(request.value(QStringLiteral("actionName")).toString())) {
        m_held.append(request);
        connect(gate, &ClientIdGate::released, this, &DownloadManager::sendHeld, Qt::UniqueConnection);
        return nullptr;
    }
    return send(request);
}

void DownloadManager::sendHeld()
{
    disconnect(ClientIdGate::instance(), &ClientIdGate::released, this, &DownloadManager::sendHeld);
    const QList<QJsonObject> held = m_held;
    m_held.clear();
    for (const QJsonObject& request : held)
        send(request);
}

void DownloadManager::abort()
{
    if (!m_held.isEmpty()) {
        disconnect(ClientIdGate::instance(), &ClientIdGate::released, this, &DownloadManager::sendHeld);
        const int dropped = m_held.size();
        m_held.clear();
        error = true;
        for (int i = 0; i < dropped; ++i)
            emit downloadReady();
    }
    // Aborting finishes a reply at once, through downloadFinished().
    const QList<QNetworkReply*> replies = pendingReplies;
    for (QNetworkReply* reply : replies)
        reply->abort();
    // An answer still being parsed ends as failed too; its result is dropped when it comes.
    const QList<QFutureWatcher<QJsonDocument>*> parsing = m_parsing;
    m_parsing.clear();
    for (QFutureWatcher<QJsonDocument>* parse : parsing) {
        delete parse;
        error = true;
        emit downloadReady();
    }
}

QNetworkReply* DownloadManager::send(QJsonObject request)
{
    WebEnvelope::apply(request);
    const QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
    lastRequest = QStringLiteral("SendRequest: ") + WebEnvelope::printable(request);

    QNetworkRequest req(PortalUrl::webInterface());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    QNetworkReply* reply = manager.post(req, body);
    track(reply);
    return reply;
}

QNetworkReply* DownloadManager::doStreamScannerRequest(QString xml)
{
    // The peer reads Latin-1 over plain http, under a header that names UTF-8.
    QUrl url = PortalUrl::scannerInterface();
    url.setScheme(QStringLiteral("http"));
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml; charset=UTF-8"));
    QNetworkReply* reply = manager.post(req, xml.toLatin1());
    track(reply);
    return reply;
}

void DownloadManager::track(QNetworkReply* reply)
{
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::sslErrors);
    BoundedReply::attach(reply, gMaxReplyBytes);
    pendingReplies.append(reply);
}

int DownloadManager::interfaceStatus() const
{
    return InterfaceStatus::read(this);
}

void DownloadManager::downloadFinished(QNetworkReply* reply)
{
    // Read below, deleted once back in the event loop.
    pendingReplies.removeAll(reply);
    reply->deleteLater();
    BoundedReply* body = BoundedReply::of(reply);
    if (body && body->tooLarge()) {
        body->reportDropped(lastRequest);
        error = true;
    } else if (reply->error() != QNetworkReply::NoError) {
        fprintf(stderr, "Download of %s failed: %s\n", lastRequest.toLocal8Bit().constData(),
                reply->errorString().toLocal8Bit().constData());
        error = true;
    } else if (body && body->cutShort()) {
        // Part of an answer is no answer: a truncated reply could still parse as something.
        fprintf(stderr, "Download of %s failed: the connection ended before the whole answer\n",
                lastRequest.toLocal8Bit().constData());
        error = true;
    } else {
        const QByteArray bytes = body ? body->body() : reply->readAll();
        if (bytes.size() >= parseApartBytes) {
            parseApart(bytes);
            return;
        }
        response = QJsonDocument::fromJson(bytes);
    }
    emit downloadReady();
}

void DownloadManager::parseApart(const QByteArray& body)
{
    // A child: gone with this object, and the result of the parse with it.
    auto* parse = new QFutureWatcher<QJsonDocument>(this);
    m_parsing.append(parse);
    connect(parse, &QFutureWatcherBase::finished, this, [this, parse] {
        m_parsing.removeAll(parse);
        response = parse->result();
        parse->deleteLater();
        emit downloadReady();
    });
    parse->setFuture(QtConcurrent::run([body] { return parseLarge(body); }));
}

void DownloadManager::sslErrors(QList<QSslError> errors)
{
    // Reported, never ignored: the handshake fails and the reply ends with an error.
    for (const QSslError& e : errors)
        fprintf(stderr, "SSL error: %s\n", e.errorString().toLocal8Bit().constData());
}
