/*
 * Cuts the image into a grid of fixed and stretchable cells and paints each cell at its target
 * size. runs() reads the border marks of one axis, lengths() turns them into target sizes, and
 * draw() combines both axes. A target smaller than the image in either direction is painted at the
 * larger size first and then scaled down.
 */
#include "kit/NinePatch.h"

#include <QPainter>
#include <QVector>

#include <cmath>

namespace {
// A group of neighbouring columns or rows with the same marking. Border pixels clear, opaque,
// opaque, clear give three runs: fixed 0 to 0, stretchable 1 to 2, fixed 3 to 3.
struct Run
{
    bool stretch;
    int start; // in content coordinates (without the border)
    int length;
};

QVector<Run> runs(const QImage& image, bool columns)
{
    QVector<Run> out;
    const int n = (columns ? image.width() : image.height()) - 2;
    for (int i = 0; i < n; ++i) {
        const QRgb px = columns ? image.pixel(i + 1, 0) : image.pixel(0, i + 1);
        const bool stretch = qAlpha(px) >= 128;
        if (!out.isEmpty() && out.last().stretch == stretch)
            ++out.last().length;
        else
            out.append({stretch, i, 1});
    }
    return out;
}

// Target lengths of the runs: fixed runs keep theirs, stretchable ones share the rest,
// the last run takes whatever is left.
QVector<int> lengths(const QVector<Run>& runs, int target, int imageLength)
{
    int stretchTotal = 0;
    for (const Run& r : runs)
        if (r.stretch)
            stretchTotal += r.length;
    // imageLength includes the two border pixels. For an image length of 12 with 4 stretchable
    // pixels and a target of 20 the factor is (20 + 2 - 12 + 4) / 4 = 3.5, so those 4 become 14
    // beside the 6 fixed ones.
    const double factor = stretchTotal > 0 ? double(target + 2 - imageLength + stretchTotal) / stretchTotal : 1.0;
    QVector<int> out;
    double carry = 0;
    int used = 0;
    for (int i = 0; i < runs.size(); ++i) {
        int len = runs[i].length;
        if (i == runs.size() - 1) {
            len = target - used;
        } else if (runs[i].stretch && stretchTotal > 0) {
            const double exact = runs[i].length * factor + carry;
            len = int(std::floor(exact));
            // The lost fraction moves on to the next stretchable run: two runs of 1 at factor 2.5
            // become 2 and 3.
            carry = exact - len;
        }
        len = qMax(0, len);
        out.append(len);
        used += len;
    }
    return out;
}

QPixmap draw(const QImage& image, int width, int height)
{
    if (width < 1 || height < 1 || image.width() < 3 || image.height() < 3)
        return QPixmap();
    const QVector<Run> cols = runs(image, true);
    const QVector<Run> rows = runs(image, false);
    const QVector<int> colLen = lengths(cols, width, image.width());
    const QVector<int> rowLen = lengths(rows, height, image.height());
    QPixmap out(width, height);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    int y = 0;
    for (int r = 0; r < rows.size(); ++r) {
        int x = 0;
        for (int c = 0; c < cols.size(); ++c) {
            // Run positions leave out the border, so 1 is added to get back to image coordinates.
            const QRect source(cols[c].start + 1, rows[r].start + 1, cols[c].length, rows[r].length);
            p.drawImage(QRect(x, y, colLen[c], rowLen[r]), image, source);
            x += colLen[c];
        }
        y += rowLen[r];
    }
    return out;
}
}

QPixmap createPixmapFromNinePatchImage(const QImage& image, int width, int height)
{
    if (image.width() <= width && image.height() <= height)
        return draw(image, width, height);
    // Only the direction that is too small is enlarged: a 12 x 12 image for a 100 x 8 target is
    // drawn at 100 x 12, then squeezed to 100 x 8.
    const QPixmap big = draw(image, qMax(width, image.width()), qMax(height, image.height()));
    if (big.isNull() || width < 1 || height < 1)
        return QPixmap();
    QPixmap out(width, height);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, width, height), big);
    return out;
}
