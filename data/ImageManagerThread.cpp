#include "data/ImageManagerThread.h"

#include "app/PortalUrl.h"
#include "data/settingsBase.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ImageManagerThread::ImageManagerThread(QObject* parent)
    : QObject(parent)
{ }

void ImageManagerThread::start(QNetworkAccessManager* nam)
{
    // The portal names its logos by path; they live on the portal's host.
    QNetworkRequest request(QUrl(PortalUrl::resolve(url), QUrl::TolerantMode));
    // A logo answered by a redirect counts as broken.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = nam->get(request);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBodyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64) { onProgress(reply, received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

bool ImageManagerThread::isFetchable(const QString& url)
{
    const QUrl resolved(PortalUrl::resolve(url), QUrl::TolerantMode);
    const QString scheme = resolved.scheme().toLower();
    return resolved.isValid() && !resolved.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QImage ImageManagerThread::brokenLinkImage()
{
    return QImage(QStringLiteral(":/Images/icons/") + settingsBase::getTheme()
                  + QStringLiteral("-BrokenLink-1024px.png"));
}

void ImageManagerThread::onProgress(QNetworkReply* reply, qint64 received)
{
    if (received > maxBodyBytes)
        reply->abort();
}

QImage ImageManagerThread::decodeImage(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return QImage();
    QImage result;
    if (!reader.read(&result))
        return QImage();
    if (qint64(result.width()) * result.height() > maxPixels)
        return QImage();
    return result;
}

void ImageManagerThread::downloadFinished(QNetworkReply* reply)
{
    if (m_done)
        return;
    m_done = true;
    QImage decoded;
    if (reply->error() == QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a plain success carries the logo; a redirect's body is never decoded.
        if (status == 0 || (status >= 200 && status < 300))
            decoded = decodeImage(reply->read(maxBodyBytes + 1));
    }
    if (decoded.isNull())
        decoded = brokenLinkImage();
    image = decoded;
    reply->deleteLater();
    emit downloadReady(this);
}
