/*
 * Takes a popup window through its life on one shared host window: it grows open, runs, shrinks
 * and deletes itself. The tests build a TestPopup, usually through openPopup, wait until its
 * opened counter reaches 1, and then close it, resize it, send keys or look at its blurred
 * background. Because popups delete themselves, the tests hold them in QPointer and take a null
 * pointer as proof of the end. PopupRegistry is shared by all tests, so cleanup empties it each
 * time. The last tests check the drawing helpers of AbstractViewDelegate without a popup.
 */
#include "PopupTestHost.h"
#include "base/Globals.h"
#include "kit/PopupRegistry.h"
#include "kit/popupWnd.h"
#include "support/TestMain.h"
#include "views/AbstractViewDelegate.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsColorizeEffect>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>

namespace {
// Counts calls of the two hooks. onOpened still runs the base code, while onReturnPressed replaces
// it, so Return only counts here.
class TestPopup : public popupWnd
{
public:
    using popupWnd::popupWnd;
    // Stays 0 while the popup grows, so waiting for 1 means waiting for the end of the animation.
    int opened = 0;
    int returns = 0;
    void onOpened() override
    {
        ++opened;
        popupWnd::onOpened();
    }
    void onReturnPressed() override { ++returns; }
};

// Returns while the popup is still growing; a caller that needs the final geometry or the content
// must first wait for opened to become 1.
TestPopup* openPopup(QWidget* host, QWidget* parentPopup = nullptr, bool closeButton = true,
                     QRect rect = QRect(100, 100, 300, 200))
{
    auto* popup = new TestPopup(host, parentPopup, closeButton, true);
    popup->growTo(rect.x(), rect.y(), rect.size());
    return popup;
}

// Samples the middle pixel, as far as possible from the frame line and the blurred edges: a 200 x
// 150 pixmap is read at (100, 75).
QColor centre(const QPixmap& pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}
}

class tst_popupFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The tests compare literal pixel sizes, such as the 20 px close button, so the zoom is
        // set before anything is shown.
        PopupTest::standardZoom();
        QVERIFY(host.showActive());
    }

    // A popup without a close button reacts to where the pointer is, and one test moves the
    // pointer, so every test and data row starts with it out of the way.
    void init() { PopupTest::pointerAway(); }

    void cleanup()
    {
        // Closing is animated and needs the event loop. Without the wait below, a shrinking popup
        // would reach into the next test.
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void opensThenDeletedAfterShrink()
    {
        QPointer<TestPopup> popup = openPopup(&host);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QVERIFY(popup->isVisible());
        QVERIFY(popup->isAnimating());
        // The content stays hidden during the grow and appears only when the popup has its full
        // size.
        QVERIFY(popup->contentWidget()->isHidden());
        QTRY_COMPARE(popup->opened, 1);
        QCOMPARE(popup->geometry(), QRect(100, 100, 300, 200));
        QVERIFY(!popup->contentWidget()->isHidden());

        popup->close();
        // The second call falls into the shrink and must change nothing: shrinking is emitted
        // once, not twice.
        popup->close();
        QCOMPARE(shrinking.size(), 1);
        QVERIFY(popup->isAnimating());
        QTRY_VERIFY(popup.isNull());
        QCOMPARE(shrinking.size(), 1);
    }

    void closeDuringGrowShrinksAtOnce()
    {
        QPointer<TestPopup> popup = openPopup(&host);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QVERIFY(popup->isAnimating());
        popup->close();
        QCOMPARE(shrinking.size(), 1);
        // Waiting for the deletion, instead of checking at once, leaves time for a second shrink
        // to show up in the count.
        QSignalSpy destroyed(popup.data(), &QObject::destroyed);
        QVERIFY(destroyed.wait());
        QCOMPARE(shrinking.size(), 1); // the cut-short grow never reached onOpened
    }

    // Unlike close(), closeByKey() emits shrinking on each call, even during the shrink; the popup
    // must still reach its deletion.
    void closeByKeyHasNoGuard()
    {
        QPointer<TestPopup> popup = openPopup(&host);
        QTRY_COMPARE(popup->opened, 1);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        popup->closeByKey();
        popup->closeByKey();
        QCOMPARE(shrinking.size(), 2);
        QTRY_VERIFY(popup.isNull());
    }

    // The pointer decides only when there is no close button: outside closes the popup, inside
    // keeps it. With a button, it stays open although the pointer is outside.
    void pointerOutsideWithoutCloseButton_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::addColumn<bool>("pointerInside");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("no button, pointer outside") << false << false << false;
        QTest::newRow("no button, pointer inside") << false << true << true;
        QTest::newRow("button, pointer outside") << true << false << true;
    }

    void pointerOutsideWithoutCloseButton()
    {
        QFETCH(bool, closeButton);
        QFETCH(bool, pointerInside);
        QFETCH(bool, staysOpen);
        const QRect rect(100, 100, 300, 200);
        // The pointer has to be in place before the popup opens, because its position is judged on
        // opening. The centre of this rectangle is (249, 199) in host coordinates.
        if (pointerInside)
            QCursor::setPos(host.mapToGlobal(rect.center()));
        QPointer<TestPopup> popup = openPopup(&host, nullptr, closeButton, rect);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QTRY_COMPARE(popup->opened, 1);
        // Read without a further wait: a popup that has to go must already be shrinking when
        // opened is seen as 1.
        QCOMPARE(shrinking.size(), staysOpen ? 0 : 1);
        if (!staysOpen)
            QTRY_VERIFY(popup.isNull());
        else
            QVERIFY(!popup->isAnimating());
    }

    void escapeClosesNewestThenOlder()
    {
        QPointer<TestPopup> older = openPopup(&host);
        QTRY_COMPARE(older->opened, 1);
        // Passing the older popup as parent popup links the two, so that the keys can go back to
        // it later.
        QPointer<TestPopup> newer = openPopup(&host, older, true, QRect(150, 150, 200, 100));
        QTRY_COMPARE(newer->opened, 1);
        QSignalSpy olderShrinks(older.data(), &popupWnd::shrinking);

        // Keys go to the host, not to a popup, so the popups have to pick them up from the window
        // around them.
        QTest::keyClick(&host, Qt::Key_Escape);
        QTRY_VERIFY(newer.isNull());
        // One Escape closes one popup; the older one must not have started to shrink.
        QCOMPARE(olderShrinks.size(), 0);
        QTest::keyClick(&host, Qt::Key_Return);
        QCOMPARE(older->returns, 1); // its keys are back
        QTest::keyClick(&host, Qt::Key_Escape);
        QCOMPARE(olderShrinks.size(), 1);
        QTRY_VERIFY(older.isNull());
    }

    void returnReachesOnlyTheNewest()
    {
        QPointer<TestPopup> older = openPopup(&host);
        QPointer<TestPopup> newer = openPopup(&host, older, true, QRect(150, 150, 200, 100));
        QTRY_COMPARE(newer->opened, 1);
        // Enter on the keypad and Return are different keys in Qt. Both must count, which makes 2
        // for the newer popup and 0 for the older.
        QTest::keyClick(&host, Qt::Key_Enter);
        QTest::keyClick(&host, Qt::Key_Return);
        QCOMPARE(newer->returns, 2);
        QCOMPARE(older->returns, 0);
    }

    // The popups have no parent popup, so closeAll() has to find each of them through the registry
    // and not through a chain.
    void closeAllClosesEvery()
    {
        QList<QPointer<TestPopup>> popups;
        for (int i = 0; i < 3; ++i)
            popups << openPopup(&host, nullptr, true, QRect(50 + 100 * i, 50, 150, 100));
        // The last popup started growing last, so its end is the one to wait for.
        QTRY_COMPARE(popups.last()->opened, 1);
        QCOMPARE(PopupRegistry::instance()->popups().size(), 3);
        // QSignalSpy can't be copied, so the list holds shared pointers to the spies.
        QList<QSharedPointer<QSignalSpy>> spies;
        for (const auto& p : popups)
            spies << QSharedPointer<QSignalSpy>::create(p.data(), &popupWnd::shrinking);
        PopupRegistry::instance()->closeAll();
        for (const auto& spy : spies)
            QCOMPARE(spy->size(), 1);
        for (const auto& p : popups)
            QTRY_VERIFY(p.isNull());
        QVERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void closeButtonKeepsItsCorner_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("opened size") << QSize(300, 200);
        QTest::newRow("wider") << QSize(500, 200);
        QTest::newRow("smaller") << QSize(120, 80);
    }

    void closeButtonKeepsItsCorner()
    {
        QFETCH(QSize, size);
        QPointer<TestPopup> popup = openPopup(&host);
        QTRY_COMPARE(popup->opened, 1);
        // Resizing after the opening shows that the button follows the right edge and isn't just
        // placed once.
        popup->resize(size);
        QPushButton* button = popup->closeButton();
        QVERIFY(button);
        QCOMPARE(button->size(), QSize(20, 20));
        // The button keeps 5 px from the right and the top. At a width of 300 it sits at x = 300 -
        // 20 - 5 = 275, at 120 at x = 95.
        QCOMPARE(button->pos(), QPoint(size.width() - 20 - 5, 5));
        QVERIFY(!button->accessibleName().isEmpty());
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(shrinking.size(), 1);
    }

    // The size is capped at 700 x 550 and centred. A parent 600 wide leaves 25 px free on both
    // sides, giving 550, but a parent 400 high is filled completely from y = 0.
    void detailSizeAndPosition_data()
    {
        QTest::addColumn<QSize>("parentSize");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("large parent") << QSize(1000, 800) << QRect(150, 125, 700, 550);
        QTest::newRow("narrow parent") << QSize(600, 800) << QRect(25, 125, 550, 550);
        QTest::newRow("low parent") << QSize(1000, 400) << QRect(150, 0, 700, 400);
    }

    void detailSizeAndPosition()
    {
        QFETCH(QSize, parentSize);
        QFETCH(QRect, expected);
        QWidget frame(&host);
        frame.setGeometry(QRect(QPoint(0, 0), parentSize));
        frame.show();
        QPointer<TestPopup> popup = new TestPopup(&frame, nullptr, true, false);
        // No growTo() here: setDetailSizePos() works out the rectangle from the parent and starts
        // the opening itself.
        popup->setDetailSizePos();
        QTRY_COMPARE(popup->opened, 1);
        QCOMPARE(popup->geometry(), expected);
        QCOMPARE(popup->maximumSize(), QSize(700, 550));
        // Deleted directly, without the shrink, so that the popup is gone before the frame on the
        // stack.
        delete popup;
    }

    void backgroundIsTheWindowBehind()
    {
        // Over the red half, then over the green half.
        QPointer<TestPopup> overRed = openPopup(&host, nullptr, true, QRect(50, 100, 200, 150));
        QPointer<TestPopup> overGreen = openPopup(&host, nullptr, true, QRect(550, 100, 200, 150));
        QTRY_COMPARE(overRed->opened, 1);
        QTRY_COMPARE(overGreen->opened, 1);
        overRed->updateBlurImg();
        const QColor red = centre(overRed->backgroundImage());
        const QColor green = centre(overGreen->backgroundImage());
        // Blur and tint shift the exact values, so only the stronger channel is compared: red on
        // the left, green on the right.
        QVERIFY2(red.red() > red.green() && green.green() > green.red(),
                 qPrintable(red.name(QColor::HexArgb) + " " + green.name(QColor::HexArgb)));
        QVERIFY(red.alpha() >= 250); // opaque but for the blur's rounding

        // Never itself: a snapshot taken while it is shown equals the first one.
        overRed->updateBlurImg();
        overRed->updateBlurImg();
        QCOMPARE(centre(overRed->backgroundImage()), red);
        // The frame is drawn in the theme colour.
        const QImage image = overRed->backgroundImage().toImage();
        // Row 1 at half the width lies on the frame line, away from the corners. rgb() leaves the
        // alpha out of the comparison.
        QCOMPARE(image.pixelColor(image.width() / 2, 1).rgb(), schriftSelect.rgb());
    }

    void backgroundWithoutGrow()
    {
        // Shown the way the message popups are: resized, moved and shown, no animation.
        QPointer<TestPopup> popup = new TestPopup(&host, nullptr, true, true);
        popup->resize(300, 120);
        popup->move(500, 300);
        popup->show();
        // The background isn't there right after show(), so it has to be waited for.
        QTRY_VERIFY(!popup->backgroundImage().isNull());
        QCOMPARE(popup->backgroundImage().size(), QSize(300, 120));
        const QColor c = centre(popup->backgroundImage());
        QVERIFY(c.alpha() >= 250);
        // The popup covers x from 500 to 799, which is the green half of the host.
        QVERIFY(c.green() > c.red());
        popup->close();
    }

    // The extent is added on each side: 40 x 30 with extent 5 becomes 50 x 40. Without an effect
    // the extent of 4 is ignored and the size stays. The empty size of the null source is never
    // compared.
    void effectOnImage_data()
    {
        QTest::addColumn<bool>("nullSource");
        QTest::addColumn<bool>("withEffect");
        QTest::addColumn<int>("extent");
        QTest::addColumn<bool>("withClip");
        QTest::addColumn<QSize>("size");
        QTest::newRow("null source") << true << true << 0 << false << QSize();
        QTest::newRow("no effect: a copy") << false << false << 4 << false << QSize(40, 30);
        QTest::newRow("blur, no extent") << false << true << 0 << false << QSize(40, 30);
        QTest::newRow("blur, extent 5") << false << true << 5 << false << QSize(50, 40);
        QTest::newRow("blur, clipped") << false << true << 0 << true << QSize(40, 30);
    }

    void effectOnImage()
    {
        QFETCH(bool, nullSource);
        QFETCH(bool, withEffect);
        QFETCH(int, extent);
        QFETCH(bool, withClip);
        QFETCH(QSize, size);
        QPixmap source(40, 30);
        source.fill(Qt::blue);
        // The clip covers pixels 10 to 19 both ways, so (15, 15) lies inside it and (30, 25)
        // outside, though still within the source.
        QPainterPath clip;
        clip.addRect(10, 10, 10, 10);
        QGraphicsEffect* effect = nullptr;
        if (withEffect) {
            auto* blur = new QGraphicsBlurEffect;
            blur->setBlurRadius(4);
            effect = blur;
        }
        const QPixmap out = AbstractViewDelegate::applyEffectToImage(nullSource ? nullptr : &source, effect, extent,
                                                                     withClip ? &clip : nullptr);
        QCOMPARE(out.isNull(), nullSource);
        if (nullSource)
            return;
        QCOMPARE(out.size(), size);
        // The extent moves the source inward, so the sample point moves with it: (15, 15) becomes
        // (20, 20) with extent 5. It is far enough from the edge for a blur radius of 4 to leave
        // it blue.
        const QImage image = out.toImage();
        // The middle of the source stays blue; outside a clip nothing is drawn.
        QCOMPARE(image.pixelColor(extent + 15, extent + 15).rgb(), QColor(Qt::blue).rgb());
        if (withClip)
            QCOMPARE(image.pixelColor(30, 25).alpha(), 0);
        if (extent > 0 && withEffect)
            QVERIFY(image.pixelColor(0, 0).alpha() < 255); // the grown border is (mostly) transparent
    }

    void blurSmokeGlas()
    {
        QPixmap source(100, 60);
        source.fill(Qt::white);
        QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        // The glass covers x 10 to 59 and y 20 to 49 of the canvas, so (5, 5) must stay black and
        // (30, 35) must change.
        AbstractViewDelegate::drawBlurSmokeGlas(&painter, source, 10, 20, 50, 30);
        painter.end();
        QCOMPARE(canvas.pixelColor(5, 5).rgb(), QColor(Qt::black).rgb()); // outside: untouched
        const QColor inside = canvas.pixelColor(30, 35);
        QVERIFY(inside != QColor(Qt::white) && inside != QColor(Qt::black)); // white, tinted
        // The wanted colour is worked out by laying the theme's background over one white pixel,
        // so the test holds when the theme colour changes. The tolerance of 3 per channel allows
        // for rounding.
        QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        QPainter tint(&expected);
        tint.fillRect(0, 0, 1, 1, background);
        tint.end();
        const QColor want = expected.pixelColor(0, 0);
        QVERIFY2(qAbs(inside.red() - want.red()) <= 3 && qAbs(inside.green() - want.green()) <= 3
                     && qAbs(inside.blue() - want.blue()) <= 3,
                 qPrintable(inside.name() + " " + want.name()));
    }

private:
    // One window for the whole run; the popups of all tests open on it.
    PopupTestHost host;
};

HALVANA_TEST_MAIN_GUI(tst_popupFrame)
#include "tst_popupFrame.moc"
