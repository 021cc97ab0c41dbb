/*
 * Builds a tiny nine-patch in memory and checks the pixmap createPixmapFromNinePatchImage makes
 * from it: null for unusable input, otherwise the requested size with only the marked middle
 * stretched.
 */
#include "kit/NinePatch.h"
#include "support/TestMain.h"

namespace {
// A 5 x 5 nine-patch: border marks the middle column and row as stretchable; the 3 x 3
// content has red corners, green edges and a blue centre.
QImage patch()
{
    QImage image(5, 5, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the fill keeps stray border values from reading
    // as stretch marks.
    image.fill(Qt::transparent);
    image.setPixel(2, 0, qRgba(0, 0, 0, 255));
    image.setPixel(0, 2, qRgba(0, 0, 0, 255));
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) {
            const bool midX = x == 2, midY = y == 2;
            image.setPixel(x, y, midX && midY ? qRgb(0, 0, 255) : (midX || midY) ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
        }
    return image;
}
}

class tst_ninePatch : public QObject
{
    Q_OBJECT

private slots:
    void nullCases_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("target");
        QImage tiny(2, 2, QImage::Format_ARGB32);
        tiny.fill(Qt::red);
        // A one-pixel border on each side leaves 2 - 2 = 0 pixels of content.
        QTest::newRow("2 x 2 image") << tiny << QSize(10, 10);
        QTest::newRow("zero width") << patch() << QSize(0, 10);
        QTest::newRow("negative height") << patch() << QSize(10, -1);
    }

    void nullCases()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, target);
        QVERIFY(createPixmapFromNinePatchImage(image, target.width(), target.height()).isNull());
    }

    void stretchesTheMarkedParts()
    {
        // The fixed corners take 2 pixels each way, so the middle column grows to 10 - 2 = 8 and
        // the middle row to 8 - 2 = 6.
        const QImage out = createPixmapFromNinePatchImage(patch(), 10, 8).toImage();
        QCOMPARE(out.size(), QSize(10, 8));
        // Corners keep their single pixel, the centre takes the rest.
        QCOMPARE(QColor(out.pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(QColor(out.pixel(9, 7)), QColor(Qt::red));
        QCOMPARE(QColor(out.pixel(5, 0)), QColor(Qt::green));
        QCOMPARE(QColor(out.pixel(0, 4)), QColor(Qt::green));
        QCOMPARE(QColor(out.pixel(5, 4)), QColor(Qt::blue));
        // Tells stretching from plain scaling, which would spread the red corner over this pixel.
        QCOMPARE(QColor(out.pixel(1, 1)), QColor(Qt::blue));
    }

    void smallerTargetIsScaledDown()
    {
        const QPixmap out = createPixmapFromNinePatchImage(patch(), 3, 3);
        // Only the size is checked here, not the colours.
        QCOMPARE(out.size(), QSize(3, 3));
    }
};

HALVANA_TEST_MAIN_GUI(tst_ninePatch)
#include "tst_ninePatch.moc"
