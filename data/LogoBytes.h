#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// The logos the store keeps as PNG bytes, taken from the image cache.
class LogoBytes
{
public:
    static QByteArray png(const QImage& image);
    // Whether the image is the cache's default logo itself (the real one not loaded yet).
    static bool isDefaultLogo(const QImage& image);
    // The cached logo of a URL, or the default logo.
    static QImage cached(const QString& url);
};
