#include "data/BoundedReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>

BoundedReply* BoundedReply::attach(QNetworkReply* reply, qint64 maxBytes)
{
    return new BoundedReply(reply, maxBytes);
}

BoundedReply* BoundedReply::of(const QNetworkReply* reply)
{
    return reply ? reply->findChild<BoundedReply*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

BoundedReply::BoundedReply(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_max(maxBytes)
{
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::onReadyRead);
}

namespace {
// The length the headers give the body; -1 when they give none. A chunked answer's body ends with
// its last chunk, whatever Content-Length it names beside (HTTP ignores it, and so does Qt's read).
qint64 namedLength(const QNetworkReply* reply)
{
    if (reply->rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return -1;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}
}

void BoundedReply::onMetaData()
{
    if (!m_tooLarge && namedLength(m_reply) > m_max)
        drop();
}

void BoundedReply::onReadyRead()
{
    if (!m_tooLarge)
        collect();
}

bool BoundedReply::collect()
{
    if (!m_reply->isOpen())
        return true;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return true;
    if (m_body.size() + available > m_max) {
        drop();
        return false;
    }
    m_body += m_reply->read(available);
    return true;
}

void BoundedReply::drop()
{
    m_tooLarge = true;
    m_body = QByteArray();
    // Emits finished at once: the reader hears of the error before anything more arrives.
    m_reply->abort();
}

QByteArray BoundedReply::body()
{
    if (!m_tooLarge)
        collect();
    return m_tooLarge ? QByteArray() : m_body;
}

bool BoundedReply::cutShort()
{
    if (m_tooLarge)
        return false;
    collect();
    return !isWhole(m_reply, m_body.size());
}

bool BoundedReply::isWhole(const QNetworkReply* reply, qint64 bytes)
{
    const qint64 length = namedLength(reply);
    if (length < 0)
        return true; // the body ends with the connection, or with its last chunk
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return true;
    return bytes == length;
}

void BoundedReply::reportDropped(const QString& what) const
{
    fprintf(stderr, "Download of %s failed: answer larger than %lld bytes\n", what.toLocal8Bit().constData(),
            static_cast<long long>(m_max));
}
