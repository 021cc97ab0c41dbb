/*
 * Checks the contrast arithmetic behind the focus colours against tables of known pairs. Each
 * _data method fills rows that the method of the same name then fetches one at a time. The
 * contrast ratio is tested first, and the ring, fill and text tests use it as their own measure,
 * so a mistake there shows in them too. The ring colour serves again as the end point from which
 * the last table test works backwards.
 */
#include "kit/FocusColours.h"
#include "support/TestMain.h"

// The focus colours by contrast: the ratios as WCAG states them, a ring that stands out from any
// face, and fills and texts moved only as far as they must.
class tst_focusColours : public QObject
{
    Q_OBJECT

private slots:
    void contrast_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same colour") << QColor("#f5a774") << QColor("#f5a774") << 1.0;
        QTest::newRow("#777777 on white, just below AA") << QColor("#777777") << QColor(Qt::white) << 4.48;
        QTest::newRow("order does not matter") << QColor(Qt::white) << QColor("#777777") << 4.48;
        QTest::newRow("salmon on gold, the old frame") << QColor("#f5a774") << QColor("#dab565") << 1.01;
        // At alpha 10 a blend over white would be nearly white and score close to 1; the expected
        // 21 shows that only red, green and blue count.
        QTest::newRow("alpha ignored") << QColor(0, 0, 0, 10) << QColor(Qt::white) << 21.0;
    }

    void contrast()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The table gives ratios rounded to two decimals, so they are compared within 0.01 and not
        // for equality.
        QVERIFY2(qAbs(FocusColours::contrast(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(FocusColours::contrast(a, b))));
    }

    void ringStandsOut_data()
    {
        QTest::addColumn<QColor>("behind");
        QTest::addColumn<QColor>("ring");
        QTest::newRow("gold face") << QColor("#dab565") << QColor(Qt::black);
        QTest::newRow("dark theme's face") << QColor("#332548") << QColor(Qt::white);
        QTest::newRow("light theme's face") << QColor("#efefdb") << QColor(Qt::black);
        // #767676 has about 4.62:1 against black and 4.54:1 against white, so black wins narrowly;
        // #707070 in the next row has about 4.24 and 4.95, so white does.
        QTest::newRow("the middle: black just wins") << QColor("#767676") << QColor(Qt::black);
        QTest::newRow("darker than the middle") << QColor("#707070") << QColor(Qt::white);
    }

    void ringStandsOut()
    {
        QFETCH(QColor, behind);
        QFETCH(QColor, ring);
        QCOMPARE(FocusColours::ring(behind), ring);
        QVERIFY(FocusColours::contrast(ring, behind) >= 4.5);
    }

    // Every grey: the ring at least 4.58:1, the worst case where black and white tie.
    void ringAnyGrey()
    {
        // For any grey the ratios against black and white multiply to 21. Where they tie, each is
        // the square root of 21, about 4.583, and the better one can't be lower than that.
        for (int v = 0; v < 256; ++v) {
            const QColor behind(v, v, v);
            QVERIFY2(FocusColours::contrast(FocusColours::ring(behind), behind) >= 4.58, qPrintable(behind.name()));
        }
    }

    void movedOnlyAsFar_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("behind");
        // True where the colour meets its bound already and must come back unchanged, false where
        // it has to move.
        QTest::addColumn<bool>("kept");
        QTest::newRow("fill: dark theme's accent on its face")
            << "fill" << QColor("#f5a774") << QColor("#332548") << true;
        QTest::newRow("fill: light theme's accent on its face")
            << "fill" << QColor("#1080f0") << QColor("#efefdb") << true;
        QTest::newRow("fill: salmon on gold") << "fill" << QColor("#f5a774") << QColor("#dab565") << false;
        QTest::newRow("text: light accent on the light face")
            << "text" << QColor("#1080f0") << QColor("#ffffea") << false;
        QTest::newRow("text: pale blue on the light face") << "text" << QColor("#8db4dd") << QColor("#ffffea") << false;
        QTest::newRow("text: dark accent on the dark face") << "text" << QColor("#f5a774") << QColor("#3d2c54") << true;
        QTest::newRow("text: translucent taken opaque") << "text" << QColor(0, 0, 0, 20) << QColor(Qt::white) << true;
    }

    void movedOnlyAsFar()
    {
        QFETCH(QString, kind);
        QFETCH(QColor, colour);
        QFETCH(QColor, behind);
        QFETCH(bool, kept);
        const bool fill = kind == "fill";
        const QColor result = fill ? FocusColours::fill(colour, behind) : FocusColours::readable(colour, behind);
        // Any kind other than "fill" counts as text and needs the stricter bound.
        const double bound = fill ? 3.0 : 4.5;
        QVERIFY2(FocusColours::contrast(result, behind) >= bound, qPrintable(result.name()));
        QCOMPARE(result.alpha(), 255);
        if (kept) {
            // rgb() leaves the alpha out, so the translucent row matches here although its input
            // alpha was 20.
            QCOMPARE(result.rgb(), colour.rgb());
            return;
        }
        // Only as far as it must: a step (1/40 of the way) less falls short.
        const QColor extreme = FocusColours::ring(behind);
        // Goes back from the result towards the original colour by t of the whole distance between
        // colour and extreme. With a channel of 200 and an extreme of 0, t = 1/40 adds 5.
        const auto back = [&](double t) {
            return QColor::fromRgbF(result.redF() + (colour.redF() - extreme.redF()) * t,
                                    result.greenF() + (colour.greenF() - extreme.greenF()) * t,
                                    result.blueF() + (colour.blueF() - extreme.blueF()) * t);
        };
        // The extra 0.01 leaves room for the rounding of the channels.
        QVERIFY(FocusColours::contrast(back(1.0 / 40), behind) < bound + 0.01);
    }

    void over()
    {
        QCOMPARE(FocusColours::over(QColor(255, 255, 255, 0), Qt::black).rgb(), QColor(Qt::black).rgb());
        QCOMPARE(FocusColours::over(QColor(255, 255, 255, 255), Qt::black).rgb(), QColor(Qt::white).rgb());
        // Alpha 128 of 255 leaves 128 of the red and lets 127 of the blue through, give or take
        // one for rounding.
        const QColor half = FocusColours::over(QColor(255, 0, 0, 128), Qt::blue);
        QVERIFY(qAbs(half.red() - 128) <= 1 && qAbs(half.blue() - 127) <= 1 && half.alpha() == 255);
    }
};

HALVANA_TEST_MAIN_CORE(tst_focusColours)
#include "tst_focusColours.moc"
