/*
 * Runs the spinner and the tooltip through the real Qt event loop and checks their geometry,
 * visibility, frame counting and effect on the parent widget. Spinners live on the stack, declared
 * after their parent, so they are destroyed before it. Tooltips are created on the heap, because
 * closing one ends in its own deletion. Zoom is fixed once up front, since the pixel values below
 * assume 100.
 */
#include "data/settingsBase.h"
#include "kit/TooltipPopup.h"
#include "kit/WaitingSpinnerWidget.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QSignalSpy>

class tst_spinnerAndTooltip : public QObject
{
    Q_OBJECT

private slots:
    // Zoom 100 at the stated DPI: sizes as written.
    void initTestCase() { settingsBase::setZoomFactor(100); }

    void spinnerGeometry()
    {
        QWidget parent;
        parent.resize(400, 300);
        WaitingSpinnerWidget spinner(&parent, true, false, 30);
        QCOMPARE(spinner.size(), QSize(100, 100));
        QCOMPARE(spinner.frameRect().topLeft(), QPoint(10, 10));
        QVERIFY(spinner.isHidden());
        QCOMPARE(spinner.currentFrame(), 4);

        // A fresh spinner stands at frame 4; start() puts it back to 0, shows it and centres it:
        // (400 - 100) / 2 = 150 and (300 - 100) / 2 = 100.
        spinner.start();
        QCOMPARE(spinner.pos(), QPoint(150, 100));
        QVERIFY(!spinner.isHidden());
        QVERIFY(spinner.isSpinning());
        QVERIFY(parent.isEnabled()); // not asked to disable it
        QCOMPARE(spinner.currentFrame(), 0);
        QCOMPARE(spinner.frameTimer()->interval(), 100);
    }

    void spinnerTicksWrapAfterTen()
    {
        WaitingSpinnerWidget spinner(nullptr, false, false, 30);
        spinner.start();
        QList<int> frames;
        // Slots run in the order they were connected, so this one reads the index after the
        // widget's own step. The list therefore begins with 1, and 0 comes last.
        connect(spinner.frameTimer(), &QTimer::timeout, &spinner, [&] { frames << spinner.currentFrame(); });
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 10, 5000);
        QCOMPARE(frames.mid(0, 10), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        spinner.stop();
        QVERIFY(!spinner.frameTimer()->isActive());
        QCOMPARE(spinner.currentFrame(), 0);
        QVERIFY(spinner.isHidden());
    }

    void spinnerParentEnabling_data()
    {
        QTest::addColumn<bool>("disableParent");
        QTest::addColumn<bool>("enabledWhileSpinning");
        QTest::newRow("disables its parent") << true << false;
        QTest::newRow("leaves its parent alone") << false << true;
    }

    void spinnerParentEnabling()
    {
        QFETCH(bool, disableParent);
        QFETCH(bool, enabledWhileSpinning);
        QWidget parent;
        WaitingSpinnerWidget spinner(&parent, true, disableParent, 30);
        spinner.start();
        QCOMPARE(parent.isEnabled(), enabledWhileSpinning);
        spinner.stop();
        QVERIFY(parent.isEnabled());
    }

    // stop() enables the parent even when start() never ran and someone else had disabled it, so a
    // caller's own disabled state does not survive it.
    void spinnerStopEnablesParentItDidNotDisable()
    {
        QWidget parent;
        WaitingSpinnerWidget spinner(&parent, true, true, 30);
        parent.setEnabled(false);
        spinner.stop();
        QVERIFY(parent.isEnabled());
    }

    void spinnerFrameIndexStaysInRange()
    {
        WaitingSpinnerWidget spinner(nullptr, false, false, 30);
        // Also sets the index to 0: counting on from the initial 4, twenty steps would end at 24.
        // With 25 lines the index runs past the ten pictures.
        spinner.setNumberOfLines(25);
        for (int i = 0; i < 20; ++i)
            spinner.rotate();
        QCOMPARE(spinner.currentFrame(), 20);
        spinner.resize(100, 100);
        QVERIFY(!spinner.grab().isNull()); // paints the last picture, not past the ten
    }

    void tooltipShowsOnceAfterDelay()
    {
        QWidget parent;
        parent.resize(400, 300);
        parent.show();
        auto* tip = new TooltipPopup(QPoint(200, 150), "0:01:05", &parent, 12);
        QSignalSpy visible(tip, &TooltipPopup::visible);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(tip->isHidden());
        QVERIFY(visible.wait(3000));
        // The lower bound proves there is a delay before showing; the 3 s wait above only limits
        // how long a failure takes.
        QVERIFY(clock.elapsed() >= 450);
        QVERIFY(tip->isVisible());
        QCOMPARE(visible.size(), 1);
        QCOMPARE(tip->y() + tip->height() + 1, 150); // bottom edge just above the anchor
    }

    void tooltipClosedEarlyNeverShows()
    {
        QWidget parent;
        parent.show();
        QPointer<TooltipPopup> tip = new TooltipPopup(QPoint(50, 50), "Bewertung", &parent, 12);
        QSignalSpy visible(tip.data(), &TooltipPopup::visible);
        QSignalSpy destroyed(tip.data(), &QObject::destroyed);
        // Closing must not delete the tip at once, because it is still used below; destroyed()
        // arrives only when the event loop runs.
        tip->slotCloseToolTip();
        tip->show_up(); // a pending show after the close does nothing
        QVERIFY(tip->isHidden());
        QVERIFY(destroyed.wait(3000));
        QCOMPARE(visible.size(), 0);
    }

    void tooltipPlacement_data()
    {
        QTest::addColumn<int>("anchorX");
        QTest::addColumn<int>("movedX");
        QTest::addColumn<bool>("clamped");
        QTest::newRow("at the left edge") << 0 << 0 << true;
        QTest::newRow("left edge, moved right keeps the shift") << 0 << 300 << true;
        QTest::newRow("in the middle") << 300 << 250 << false;
    }

    void tooltipPlacement()
    {
        QFETCH(int, anchorX);
        QFETCH(int, movedX);
        QFETCH(bool, clamped);
        QWidget parent;
        parent.resize(600, 300);
        auto* tip = new TooltipPopup(QPoint(anchorX, 100), "Ein laengerer Hinweis", &parent, 12);
        const int w = tip->width();
        QCOMPARE(tip->size(), tip->calculatedSize());
        // With a tip 120 wide and the anchor at 0, the shift is 60 and x is 60 - 60 + 4 = 4. With
        // the anchor at 300 there is no shift and x is 244.
        const int shift = qMax(0, w / 2 - anchorX);
        const int expected = qMax(anchorX + shift, w / 2) - w / 2 + 4;
        QCOMPARE(tip->x(), expected);
        if (anchorX == 0)
            QCOMPARE(tip->x(), 4);
        const int top = tip->y();
        // Only the x of the new point counts: 999 must leave the tip's height on screen unchanged.
        tip->slotMoved(QPoint(movedX, 999), "neu");
        QCOMPARE(tip->y(), top);
        QCOMPARE(tip->text(), QString("neu"));
        // The shift from construction stays: 120 wide and moved to 300, a clamped tip lands at 360
        // - 60 + 4 = 304. The width is that of the first text, although the text is now shorter.
        QCOMPARE(tip->x(), (clamped ? movedX + w / 2 : qMax(movedX, w / 2)) - w / 2 + 4);
        tip->slotCloseToolTip();
    }
};

HALVANA_TEST_MAIN_GUI(tst_spinnerAndTooltip)
#include "tst_spinnerAndTooltip.moc"
