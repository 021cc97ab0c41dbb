/*
 * Stateless helpers for sizes, times, icons and playlist text. They work on their arguments alone,
 * so they can be called in any order. The image helpers compare exact ARGB values, with no
 * tolerance for nearly equal colours.
 */
#include "base/PlayerMainBase.h"

#include <QPainter>

#include <cmath>

int PlayerMainBase::scaleToSystem(int v, double logicalDpi, int zoomPercent)
{
    // Multiplies before dividing and rounds once, at the end: v = 10 at 120 dpi and zoom 150 is
    // 18.75, so 19.
    return static_cast<int>(std::lround(logicalDpi * v * zoomPercent / (kStandardDpi * 100.0)));
}

void PlayerMainBase::AddPlayerToAutostart(bool on)
{
    Q_UNUSED(on)
}

QString PlayerMainBase::secToTimeString(int secs)
{
    // 3725 s splits into 1, 2 and 5 and reads "1:02:05".
    const int hours = secs / 3600;
    const int minutes = (secs % 3600) / 60;
    const int seconds = secs % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

void PlayerMainBase::replaceColor(QImage& image, unsigned int from, unsigned int to)
{
    // The icons' format, straight on its rows: pixel() and setPixel() cost a call and a detach
    // check per pixel, and every window build recolours hundreds of thousands of them.
    if (image.format() == QImage::Format_ARGB32) {
        const int width = image.width();
        for (int y = 0; y < image.height(); ++y) {
            // The non-const scanLine() detaches shared pixel data, so other copies of the image
            // keep their colours.
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                if (row[x] == from)
                    row[x] = to;
        }
        return;
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == from)
                image.setPixel(x, y, to);
}

QImage PlayerMainBase::removeEmptyPartsFromImage(QImage image)
{
    // The reference pixel below is (1, 1), which exists only from 2 x 2 pixels up.
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return QImage();
    const QRgb ref = image.pixel(1, 1);
    auto rowUniform = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ref)
                return false;
        return true;
    };
    // The start values are crossed on purpose: in a uniform image 10 rows high top stays 9 and
    // bottom 0, so h is -9 and a null image is returned.
    int top = image.height() - 1;
    for (int y = 0; y < image.height(); ++y)
        if (!rowUniform(y)) {
            top = y;
            break;
        }
    int bottom = 0;
    for (int y = image.height() - 1; y >= 0; --y)
        if (!rowUniform(y)) {
            bottom = y;
            break;
        }
    const int h = bottom - top;
    if (h <= 0)
        return QImage();
    QImage result(image.width(), h, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.drawImage(QPoint(0, 0), image, QRect(0, top, image.width(), h));
    p.end();
    return result;
}

QString PlayerMainBase::Url_Decode(QString text)
{
    // One of these codes anywhere rejects the whole entry with a null string, before anything is
    // decoded.
    static const char* const refused[] = {"%60", "%5D", "%5B", "%7E", "%5E", "%5C", "%7C", "%7D", "%7B"};
    for (const char* code : refused)
        if (text.contains(QLatin1String(code), Qt::CaseSensitive))
            return QString();
    // Must come before the table: a '+' decoded from %2B has to stay a plus and not become a
    // space.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    static const struct
    {
        const char* code;
        const char* plain;
    } decoded[] = {{"%20", " "}, {"%3A", ":"}, {"%3B", ";"}, {"%3D", "="}, {"%2F", "/"},
                   {"%3F", "?"}, {"%40", "@"}, {"%24", "$"}, {"%2B", "+"}};
    for (const auto& d : decoded)
        text.replace(QLatin1String(d.code), QLatin1String(d.plain), Qt::CaseSensitive);
    // Cuts at the first semicolon, also one just decoded from %3B: "a%3Bb" gives "a".
    const int semi = text.indexOf(QLatin1Char(';'));
    return semi >= 0 ? text.left(semi) : text;
}
