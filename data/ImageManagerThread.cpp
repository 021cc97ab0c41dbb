/*
 * Fetches one logo through the network manager it is handed and turns it into a picture. The
 * caller sets url before start(); the finished reply leads to downloadFinished(), which fills
 * image and then emits downloadReady() with the request itself. A failed fetch or decode yields
 * the broken-link picture instead, so the receiver has one path for both outcomes.
 */
#include "data/ImageManagerThread.h"

#include "base/PortalUrl.h"
#include "data/BoundedReply.h"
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
    // downloadFinished() takes the bytes from this attachment; a reply without it counts as
    // failed.
    BoundedReply::attach(reply, maxBodyBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFinished(reply); });
}

bool ImageManagerThread::isFetchable(const QString& url)
{
    // Resolved just as in start(), so the address judged is the one that would be requested.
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

QImage ImageManagerThread::decodeImage(const QByteArray& data)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Checked before decoding, so an oversized picture is refused before its pixels are read. The
    // product needs 64 bits: 50000 x 50000 exceeds an int.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        return QImage();
    QImage result;
    if (!reader.read(&result))
        return QImage();
    // Catches formats whose size the reader could not tell beforehand.
    if (qint64(result.width()) * result.height() > maxPixels)
        return QImage();
    return result;
}

void ImageManagerThread::downloadFinished(QNetworkReply* reply)
{
    if (m_done)
        return;
    // One result per request: ImageManager lowers its count of running fetches with each
    // downloadReady().
    m_done = true;
    QImage decoded;
    BoundedReply* body = BoundedReply::of(reply);
    if (body && body->tooLarge())
        body->reportDropped(reply->url().toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded));
    if (reply->error() == QNetworkReply::NoError && body && !body->tooLarge()) {
        // A reply without a status attribute reads as 0 and is accepted; a 302 is not.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only a plain success carries the logo; a redirect's body is never decoded.
        if (status == 0 || (status >= 200 && status < 300))
            decoded = decodeImage(body->body());
    }
    if (decoded.isNull())
        decoded = brokenLinkImage();
    image = decoded;
    reply->deleteLater();
    emit downloadReady(this);
}
