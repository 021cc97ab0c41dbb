#include "data/LogoBytes.h"

#include "data/ImageManager.h"

#include <QBuffer>

QByteArray LogoBytes::png(const QImage& image)
{
    // The same (default) logo is stored again and again; encode it once. A changed image has
    // another cache key. Main thread only, as the store.
    static qint64 lastKey = 0;
    static QByteArray lastBytes;
    if (!image.isNull() && image.cacheKey() == lastKey)
        return lastBytes;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    if (!image.isNull()) {
        lastKey = image.cacheKey();
        lastBytes = bytes;
    }
    return bytes;
}

bool LogoBytes::isDefaultLogo(const QImage& image)
{
    // The cache answers a key it never stored with its default logo; the same shared image
    // has the same cache key, a loaded logo (or a broken-link icon) another one.
    static const QString neverStored = QStringLiteral("\x01 no such logo");
    return image.cacheKey() == ImageManager::instance()->getImageFromHash(neverStored).cacheKey();
}

QImage LogoBytes::cached(const QString& url)
{
    return ImageManager::instance()->getImageFromHash(url);
}
