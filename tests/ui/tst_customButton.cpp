/*
 * Checks customButton by its animation frames, the pixels it paints and what it tells screen
 * readers. The images are plain colours made in memory, so one pixel is enough to tell which
 * background or symbol was drawn. Each test builds its own button, and the only thing they share
 * is the zoom factor set once at the start.
 */
#include "data/settingsBase.h"
#include "kit/customButton.h"
#include "support/TestMain.h"

#include <QAccessible>
#include <QPainter>
#include <QSignalSpy>

namespace {
QImage filled(const QColor& colour, QSize size = QSize(40, 40))
{
    // The backgrounds are made 4 x 4 for a 40 x 40 button, so a right colour near its corner also
    // shows that the image was stretched.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A symbol with its colour in the middle only, so the background shows round it.
QImage symbol(const QColor& colour)
{
    // A new QImage holds undefined pixels, so it has to be cleared before the square is drawn. The
    // square covers 10 to 29 in both directions: pixel (20, 20) lies on it, (1, 1) outside.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(10, 10, 20, 20, colour);
    return image;
}
}

class tst_customButton : public QObject
{
    Q_OBJECT

private slots:
    // Zoom 100 at the stated DPI: sizes as written.
    void initTestCase() { settingsBase::setZoomFactor(100); }

    void hoverFrames_data()
    {
        QTest::addColumn<int>("symbols");
        QTest::addColumn<QList<int>>("frames"); // the frame shown on each tick while checked
        // The resting frame is the last one, 2. From there the ticks go down to 0 and up again: 1,
        // 0, 1, 2, 1, 0, 1. With two symbols the rest is 1, so the first tick shows 0.
        QTest::newRow("three symbols run back and forth") << 3 << QList<int>{1, 0, 1, 2, 1, 0, 1};
        QTest::newRow("two symbols alternate") << 2 << QList<int>{0, 1, 0, 1};
    }

    void hoverFrames()
    {
        QFETCH(int, symbols);
        QFETCH(QList<int>, frames);
        customButton button;
        button.setCheckable(true);
        button.resize(40, 40);
        for (int i = 0; i < symbols; ++i)
            button.addSymbolHover(symbol(QColor(i * 80, 0, 0)));
        QCOMPARE(button.currentFrame(), symbols - 1);

        QList<int> seen;
        // The frame is read on the same timeout that moves it, and the expected lists begin with
        // the frame after the first step, so the button has to have moved on before this lambda
        // runs.
        connect(&button.animationTimer(), &QTimer::timeout, &button, [&] { seen << button.currentFrame(); });
        button.setChecked(true);
        QVERIFY(button.animationTimer().isActive());
        QCOMPARE(button.animationTimer().interval(), 50);
        // Checking starts the timer but does not move the frame; only a tick does.
        QCOMPARE(button.currentFrame(), symbols - 1);
        // Seven ticks of 50 ms take about 350 ms. More may arrive before the wait ends, so only
        // the first ones are compared.
        QTRY_VERIFY(seen.size() >= frames.size());
        QCOMPARE(seen.mid(0, frames.size()), frames);

        button.setChecked(false);
        QVERIFY(!button.animationTimer().isActive());
        // Wherever the animation stood, unchecking goes back to the resting frame.
        QCOMPARE(button.currentFrame(), symbols - 1);
    }

    void oneSymbolRunsNoTimer()
    {
        customButton button;
        button.setCheckable(true);
        button.resize(40, 40);
        button.setSymbolHover(symbol(Qt::red));
        button.setChecked(true);
        QVERIFY(!button.animationTimer().isActive());
        // With a single symbol the resting frame, symbols - 1, is 0, and there is nothing to
        // alternate with.
        QCOMPARE(button.currentFrame(), 0);
    }

    void paintsImagesNeverText_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("withHover");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("centre");
        const QColor bg(Qt::blue), active(Qt::green), normal(Qt::red), hover(Qt::yellow);
        QTest::newRow("idle") << false << true << true << bg << normal;
        QTest::newRow("checked") << true << true << true << active << hover;
        QTest::newRow("disabled") << false << false << true << active << hover;
        // The normal symbol is set in this row too, but without a hover symbol neither is drawn,
        // so the centre shows the blue background.
        QTest::newRow("idle without hover symbols: no symbol") << false << true << false << bg << bg;
        QTest::newRow("checked without hover symbols") << true << true << false << active << active;
    }

    void paintsImagesNeverText()
    {
        QFETCH(bool, checked);
        QFETCH(bool, enabled);
        QFETCH(bool, withHover);
        QFETCH(QColor, background);
        QFETCH(QColor, centre);
        // A new button for each call, so two pictures made in the same row can differ only through
        // the text.
        auto render = [&](const QString& text) {
            customButton button;
            button.setCheckable(true);
            button.setText(text);
            button.resize(40, 40);
            button.setImages(filled(Qt::blue, QSize(4, 4)), filled(Qt::green, QSize(4, 4)));
            button.setSymbolNormal(symbol(Qt::red));
            if (withHover)
                button.setSymbolHover(symbol(Qt::yellow));
            button.setChecked(checked);
            button.setEnabled(enabled);
            return button.grab().toImage();
        };
        const QImage image = render("Abspielen");
        QCOMPARE(QColor(image.pixel(1, 1)), background);
        QCOMPARE(QColor(image.pixel(20, 20)), centre);
        QCOMPARE(image, render(QString())); // the text is never drawn
    }

    void accessibleName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << "Play"
                              << "Abspielen"
                              << "Play";
        // The text comes first and the tool tip only fills in for an empty one; with both empty
        // the name stays empty.
        QTest::newRow("tool tip without text") << ""
                                               << "Abspielen"
                                               << "Abspielen";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "";
    }

    void accessibleName()
    {
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        QFETCH(QString, name);
        customButton button;
        button.setToolTip(toolTip);
        button.setText(text);
        QCOMPARE(button.accessibleName(), name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // An owner's own name is kept.
        button.setAccessibleName("Eigener Name");
        button.setText("Neu");
        QCOMPARE(button.accessibleName(), QString("Eigener Name"));
    }

    // A push button for screen readers in every state, checked while checked; its one action is a
    // real click, so the owner hears of it (a bare toggle would only flip the check).
    void screenReadersSeeAButton_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");
        QTest::newRow("plain") << false << false;
        QTest::newRow("checkable") << true << false;
        QTest::newRow("checked") << true << true;
    }

    void screenReadersSeeAButton()
    {
        QFETCH(bool, checkable);
        QFETCH(bool, checked);
        customButton button;
        button.setToolTip("Aufnehmen");
        button.setText("Rec");
        // Checkable has to be set first: setChecked does nothing on a button that is not
        // checkable.
        button.setCheckable(checkable);
        button.setChecked(checked);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(iface && iface->actionInterface());
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QString("Rec"));
        QCOMPARE(bool(iface->state().checkable), checkable);
        QCOMPARE(bool(iface->state().checked), checked);
        QCOMPARE(iface->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());

        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // wait() only counts a signal that arrives while it runs, so the press has to deliver its
        // click later from the event loop, not inside doAction.
        QVERIFY(clicked.wait(5000));
        // The click flips the check only where there is one: plain stays false, checkable becomes
        // true, checked becomes false.
        QCOMPARE(button.isChecked(), checkable && !checked);
        QCOMPARE(iface->role(), QAccessible::Button);

        button.setEnabled(false);
        // A disabled button must not offer a press that would have no effect.
        QVERIFY(!iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
};

// The include below brings in the moc output that Q_OBJECT needs for a class defined in a .cpp.
HALVANA_TEST_MAIN_GUI(tst_customButton)
#include "tst_customButton.moc"
