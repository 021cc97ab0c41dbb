/*
 * Pins down the results of small static helpers that scale sizes, format seconds, edit images and
 * decode URL text. The data tables hold the cases and their slots make one call per row; nearly
 * all helpers get everything they need as arguments. The exception is the one-argument scaling
 * call, which depends on the stored zoom factor, so its test sets that first.
 */
#include "base/PlayerMainBase.h"
#include "data/settingsBase.h"
#include "support/TestMain.h"

#include <QImage>

class tst_programhelpers : public QObject
{
    Q_OBJECT
private slots:
    void scaleToSystem_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("expected");
        // Linux's standard logical DPI at zoom 100 gives the sizes as written.
        QTest::newRow("96 dpi zoom 100 is identity") << 20 << 96.0 << 100 << 20;
        QTest::newRow("96 dpi zoom 100, large") << 1000 << 96.0 << 100 << 1000;
        // Offscreen and Xvfb report 100 dpi: 20.83.
        QTest::newRow("100 dpi rounds 20.83 up") << 20 << 100.0 << 100 << 21;
        // The result is value * dpi / 96 * zoom / 100, rounded to the nearest whole number: 200 *
        // 100 / 96 = 208.33 gives 208.
        QTest::newRow("100 dpi, 200 px") << 200 << 100.0 << 100 << 208;
        QTest::newRow("72 dpi shrinks to three quarters") << 20 << 72.0 << 100 << 15;
        QTest::newRow("HiDPI 192 doubles") << 20 << 192.0 << 100 << 40;
        QTest::newRow("120 dpi, 300 px") << 300 << 120.0 << 100 << 375;
        // Zoom scales everything, at any DPI.
        QTest::newRow("96 dpi zoom 40") << 20 << 96.0 << 40 << 8;
        QTest::newRow("96 dpi zoom 150") << 20 << 96.0 << 150 << 30;
        // The two factors cancel out: 192 / 96 = 2 and 50 / 100 = 0.5.
        QTest::newRow("192 dpi zoom 50 is identity") << 20 << 192.0 << 50 << 20;
        QTest::newRow("zero stays zero") << 0 << 144.0 << 130 << 0;
        QTest::newRow("half rounds away from zero") << 1 << 96.0 << 150 << 2;
        // -1 * 1.5 = -1.5 must become -2, mirroring the row above; rounding by adding 0.5 and
        // taking the floor would give -1.
        QTest::newRow("negative half away from zero") << -1 << 96.0 << 150 << -2;
    }
    void scaleToSystem()
    {
        QFETCH(int, value);
        QFETCH(double, dpi);
        QFETCH(int, zoom);
        QFETCH(int, expected);
        QCOMPARE(PlayerMainBase::scaleToSystem(value, dpi, zoom), expected);
    }

    // Without a screen (the recorder) the standard DPI holds: only the zoom scales.
    void scaleToSystemWithoutScreen()
    {
        settingsBase::setZoomFactor(100);
        QCOMPARE(PlayerMainBase::kStandardDpi, 96.0);
        QCOMPARE(PlayerMainBase::scaleToSystem(20), 20);
        QCOMPARE(PlayerMainBase::scaleToSystem(180), 180);
    }

    void secToTimeString_data()
    {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << "0:00:00";
        QTest::newRow("59") << 59 << "0:00:59";
        // 3725 = 1 * 3600 + 2 * 60 + 5. Minutes and seconds are padded to two digits, hours are
        // not.
        QTest::newRow("3725") << 3725 << "1:02:05";
        QTest::newRow("36000") << 36000 << "10:00:00";
    }
    void secToTimeString()
    {
        QFETCH(int, secs);
        QFETCH(QString, expected);
        QCOMPARE(PlayerMainBase::secToTimeString(secs), expected);
    }

    void replaceColorExactOnly()
    {
        QImage img(3, 1, QImage::Format_ARGB32);
        img.setPixel(0, 0, 0xff8684a4);
        img.setPixel(1, 0, 0xfe8684a4); // same colour, other alpha: untouched
        // Differs from the searched colour by one step of blue, so a match with even the smallest
        // tolerance would change it.
        img.setPixel(2, 0, 0xff8684a5);
        PlayerMainBase::replaceColor(img, 0xff8684a4, 0xff102030);
        QCOMPARE(img.pixel(0, 0), 0xff102030u);
        QCOMPARE(img.pixel(1, 0), 0xfe8684a4u);
        QCOMPARE(img.pixel(2, 0), 0xff8684a5u);
    }

    void removeEmptyParts()
    {
        QImage img(10, 100, QImage::Format_ARGB32);
        img.fill(0xffffffff);
        for (int y = 10; y < 90; ++y)
            img.setPixel(5, y, 0xff000000);
        const QImage out = PlayerMainBase::removeEmptyPartsFromImage(img);
        QCOMPARE(out.height(), 79);
        // Only rows are cut. The width stays 10 although nothing but column 5 differs from the
        // background.
        QCOMPARE(out.width(), 10);
        QCOMPARE(out.pixel(5, 0), 0xff000000u); // starts with row 10
        // An empty image gives a null image, and so does one of a single colour, where no row
        // stands out; callers have to expect null.
        QVERIFY(PlayerMainBase::removeEmptyPartsFromImage(QImage()).isNull());
        QImage uniform(10, 10, QImage::Format_ARGB32);
        uniform.fill(0xff00ff00);
        QVERIFY(PlayerMainBase::removeEmptyPartsFromImage(uniform).isNull());
    }

    void urlDecode_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The plus becomes a space first. Decoding %2B first would produce a plus that then turned
        // into a space as well.
        QTest::newRow("plus before decoding") << "a+b%2Bc"
                                              << "a b+c";
        // The text is cut after decoding, at the first semicolon, even if it came from %3B; "keep"
        // is lost along with "drop".
        QTest::newRow("cut at decoded semicolon") << "x%3Bkeep;drop"
                                                  << "x";
        // One refused code empties the whole result, not just its own place.
        QTest::newRow("refused code") << "a%5Bb"
                                      << "";
        QTest::newRow("lower case untouched") << "a%5bb"
                                              << "a%5bb";
        // The text comes back just as it went in: not even the first %25 is turned into a percent
        // sign.
        QTest::newRow("no double decoding") << "%2525"
                                            << "%2525";
        QTest::newRow("url") << "http%3A%2F%2Fhost%2Fa%20b%3Fq%3D1"
                             << "http://host/a b?q=1";
        QTest::newRow("lower-case hex stays") << "a%3ab"
                                              << "a%3ab";
    }
    void urlDecode()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PlayerMainBase::Url_Decode(in), out);
    }
};

HALVANA_TEST_MAIN_CORE(tst_programhelpers)
#include "tst_programhelpers.moc"
