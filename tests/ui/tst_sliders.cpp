/*
 * Drives real slider widgets and compares what they show, report or emit with worked-out values:
 * volumeSlider's fill picture, the jump to a click, MyStyle's handle rectangle and kvSlider's
 * delayed showTipp. Most tests are pairs: the _data slot supplies rows, and Qt Test runs the slot
 * of the same name once for each. initTestCase fixes the zoom first, because the tests state sizes
 * in plain pixels.
 */
#include "data/settingsBase.h"
#include "kit/MyStyle.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QStyleOptionSlider>

class tst_sliders : public QObject
{
    Q_OBJECT

    // Rows [0, y) must come from the empty picture, rows [y, h) from the full one.
    static QString compareFill(const QImage& shown, const QImage& empty, const QImage& full, int y)
    {
        // Stops at the first mismatch, so the text names the topmost wrong row. Both reference
        // pictures must be at least as large as the shown one, since pixel() is only valid inside
        // an image.
        for (int row = 0; row < shown.height(); ++row) {
            const QImage& want = row < y ? empty : full;
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, row) != want.pixel(x, row))
                    return QStringLiteral("row %1, x %2 differs (fill starts at %3)").arg(row).arg(x).arg(y);
        }
        return QString();
    }

private slots:
    // Zoom 100 at the stated DPI: sizes as written.
    void initTestCase() { settingsBase::setZoomFactor(100); }

    void volumeFill_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("percent");
        QTest::newRow("0 %") << 100 << 0 << 0;
        QTest::newRow("50 %") << 100 << 50 << 50;
        QTest::newRow("100 %") << 100 << 100 << 100;
        QTest::newRow("equalizer 180 of 360") << 360 << 180 << 50;
        // 7 * 100 / 360 is 1.94 and counts as 1 percent, so the fill starts at row 198 of 200.
        QTest::newRow("equalizer 7 of 360: whole percent") << 360 << 7 << 1;
        QTest::newRow("equalizer 360") << 360 << 360 << 100;
        QTest::newRow("no range: empty picture") << 0 << 0 << 0;
    }

    void volumeFill()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, percent);
        volumeSlider slider;
        slider.resize(20, 200);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        // Range before value: setValue clamps to the range in force, so 360 set earlier could be
        // cut to the old maximum.
        slider.setRange(0, maximum);
        slider.setValue(value);
        slider.onValueChanged(); // also when the value did not change
        const QImage empty = slider.emptyImage();
        const QImage full = slider.fullImage();
        QVERIFY2(!empty.isNull() && !full.isNull(), "the volume pictures are missing from the bundle");
        QCOMPARE(empty.size(), QSize(20, 200));
        // Equal pictures would let the row comparison pass at any fill height.
        QVERIFY(empty != full);
        // First full row, counted from the top: 50 percent gives 100, and 0 percent gives 200,
        // past the last row, so nothing is filled.
        const int y = 200 - 200 * percent / 100;
        const QString diff = compareFill(slider.displayImage(), empty, full, y);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(slider.maximumWidth(), 20);
    }

    void volumeRescalesOnResize()
    {
        volumeSlider slider;
        slider.setRange(0, 100);
        slider.setValue(100);
        // The size changes after the value and onValueChanged is not called here, so the picture
        // has to follow the resize by itself.
        slider.resize(16, 120);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QCOMPARE(slider.displayImage().size(), QSize(16, 120));
        QCOMPARE(slider.displayImage(), slider.fullImage());
    }

    void anyButtonJumpsToTheClick_data()
    {
        QTest::addColumn<int>("buttonValue");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }

    void anyButtonJumpsToTheClick()
    {
        QFETCH(int, buttonValue);
        const auto button = Qt::MouseButton(buttonValue);
        kvSlider slider;
        QCOMPARE(slider.orientation(), Qt::Horizontal);
        MyStyle::install(&slider);
        slider.setRange(0, 100);
        // 201 pixels less the one-pixel handle leave 200 of travel, so a click at x = 150 means
        // 75.
        slider.resize(201, 20);
        slider.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slider));
        QTest::mouseClick(&slider, button, {}, QPoint(150, 10));
        QVERIFY2(qAbs(slider.value() - 75) <= 1, qPrintable(QString::number(slider.value())));

        volumeSlider volume;
        MyStyle::install(&volume);
        volume.setRange(0, 100);
        volume.resize(20, 200);
        volume.show();
        QVERIFY(QTest::qWaitForWindowExposed(&volume));
        // The value grows upwards: y = 50 of 200 leaves 150 below, again 75.
        QTest::mouseClick(&volume, button, {}, QPoint(10, 50));
        QVERIFY2(qAbs(volume.value() - 75) <= 1, qPrintable(QString::number(volume.value())));
    }

    void handleIsOnePixel_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QRect>("handle");
        QTest::newRow("horizontal start") << int(Qt::Horizontal) << 100 << 0 << QRect(0, 0, 1, 20);
        QTest::newRow("vertical half") << int(Qt::Vertical) << 100 << 50 << QRect(0, 100, 20, 1);
        // The lowest position is y = 200, one row below the widget's last row 199.
        QTest::newRow("vertical without range") << int(Qt::Vertical) << 0 << 0 << QRect(0, 200, 20, 1);
    }

    void handleIsOnePixel()
    {
        QFETCH(int, orientation);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QRect, handle);
        QSlider slider{Qt::Orientation(orientation)};
        MyStyle* style = MyStyle::install(&slider);
        // QWidget::setStyle takes no ownership, so this parent link is what deletes the style with
        // its slider.
        QCOMPARE(style->parent(), &slider);
        slider.setRange(0, maximum);
        slider.setValue(value);
        slider.resize(orientation == Qt::Horizontal ? QSize(200, 20) : QSize(20, 200));
        // QSlider's initStyleOption is protected, so the option is filled by hand; fields not set
        // here, such as upsideDown, keep their defaults.
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        QCOMPARE(style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider), handle);
        QCOMPARE(style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider), slider.rect());
        // 7 is the mask of left (1), right (2) and middle (4), the buttons that make QSlider jump
        // to the click.
        QCOMPARE(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 7);
    }

    void showTippOnlyWhileStillOver_data()
    {
        QTest::addColumn<bool>("leaveEarly");
        QTest::addColumn<int>("tipps");
        QTest::newRow("pointer stays") << false << 1;
        QTest::newRow("pointer left before 150 ms") << true << 0;
    }

    void showTippOnlyWhileStillOver()
    {
        QFETCH(bool, leaveEarly);
        QFETCH(int, tipps);
        QWidget window;
        window.resize(300, 100);
        auto* slider = new kvSlider(&window);
        slider->setGeometry(50, 40, 200, 20);
        slider->setMouseTracking(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Park the pointer outside the slider, which covers x 50 to 249 and y 40 to 59, so that
        // the next move enters it.
        QTest::mouseMove(window.windowHandle(), QPoint(10, 10));
        QSignalSpy tipp(slider, &kvSlider::showTipp);
        QSignalSpy left(slider, &kvSlider::moveLeave);
        QSignalSpy moved(slider, &kvSlider::mouseMoved);
        QTest::mouseMove(window.windowHandle(), QPoint(100, 50));
        QVERIFY(slider->underMouse());
        QVERIFY(slider->tippTimer().isActive());
        if (leaveEarly) {
            QTest::mouseMove(window.windowHandle(), QPoint(10, 90));
            QCOMPARE(left.size(), 1);
        }
        // The timeout must arrive in both rows: leaving does not stop the timer, and whether
        // showTipp follows is settled when it fires. Counting tipp earlier would prove nothing for
        // the early leave.
        QSignalSpy judged(&slider->tippTimer(), &QTimer::timeout);
        QVERIFY(judged.wait(2000));
        QCOMPARE(tipp.size(), tipps);
        if (!leaveEarly) {
            QVERIFY(!moved.isEmpty());
            QCOMPARE(moved.last().at(0).toPoint(), QPoint(100, 50)); // in the parent's coordinates
        }
    }
};

HALVANA_TEST_MAIN_GUI(tst_sliders)
#include "tst_sliders.moc"
