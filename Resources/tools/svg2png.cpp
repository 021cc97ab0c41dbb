// Build-time helper: renders an SVG source into a PNG.
// Usage: halvana_svg2png <in.svg> <out.png> [<width>x<height>] [template|colour]
//
// Without a size the SVG's own size is used. "template" images are recoloured by the image
// cache, which swaps exactly one ARGB value for the theme colour: their pixels are cut to
// either that value or fully transparent, so no anti-aliased edge keeps the lavender.
// "colour" images keep their anti-aliasing but must not hold the template value, or the
// cache would recolour those pixels too.
// Drawings hold shapes only (no text), so no application object or font is needed.
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cstdio>

namespace {
constexpr QRgb kTemplate = 0xff8684a4;
// Nearest value that the cache leaves alone.
constexpr QRgb kTemplateNeighbour = 0xff8684a5;

void threshold(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qAlpha(line[x]) >= 128 ? kTemplate : 0;
    }
}

void avoidTemplate(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == kTemplate)
                line[x] = kTemplateNeighbour;
    }
}

bool parseSize(const QString& text, QSize& size)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(text);
    if (!m.hasMatch())
        return false;
    size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    return !size.isEmpty();
}
}

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s <in.svg> <out.png> [<width>x<height>] [template|colour]\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QSize size = renderer.defaultSize();
    bool isTemplate = false;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("template"))
            isTemplate = true;
        else if (arg == QLatin1String("colour"))
            isTemplate = false;
        else if (!parseSize(arg, size)) {
            std::fprintf(stderr, "bad argument %s\n", argv[i]);
            return 2;
        }
    }

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (isTemplate)
        threshold(image);
    else
        avoidTemplate(image);

    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
