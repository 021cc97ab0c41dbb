/*
 * Checks a one-line text widget that scrolls its text when it is too wide to fit. Setting the text
 * or resizing decides whether it scrolls; a timer then moves the position from -64 by 2 px per
 * tick until one copy of text and separator has passed, and it starts over. Being too wide and
 * being in motion are separate states: out of sight the timer rests while isScrolling() stays
 * true. Some tests let the real timer run, others call its slot by name to get an exact number of
 * ticks.
 */
#include "kit/ScrollText.h"
#include "support/PaintCounter.h"
#include "support/TestMain.h"

#include <QAccessibleTextInterface>

// The tests share no state: each builds its own widget, so there is nothing to set up or clean
// between them.
class tst_scrollText : public QObject
{
    Q_OBJECT

    static QString longText() { return QStringLiteral("Ein Titel, der nie in die schmale Zeile passt"); }

private slots:
    // At a width of 600 the short word fits, so the timer must not even be started.
    void fittingTextRunsNoTimer()
    {
        ScrollText text;
        text.resize(600, 30);
        text.setText("Kurz");
        QVERIFY(!text.isScrolling());
        QVERIFY(!text.scrollTimer().isActive());
    }

    void scrollsAfterPause()
    {
        ScrollText text;
        text.resize(80, 30);
        text.setText(longText());
        QVERIFY(text.isScrolling());
        // The widget was never shown, yet the timer runs: it is hiding or minimising the window
        // that stops it.
        QVERIFY(text.scrollTimer().isActive());
        QCOMPARE(text.scrollTimer().interval(), 65);
        // The negative start is the pause: 64 px at 2 px per tick are 32 ticks, which at 65 ms
        // make about 2 seconds.
        QCOMPARE(text.scrollPosition(), -64);
        QCOMPARE(text.separator(), QString("   ---   "));

        // The timer drives it; count ticks as they come.
        QList<int> positions;
        // This slot is connected after the widget's own and so runs after the move. The first
        // entry is -62, and entry 30 is -64 + 31 * 2 = -2.
        connect(&text.scrollTimer(), &QTimer::timeout, &text, [&] { positions << text.scrollPosition(); });
        // 34 ticks take about 2.2 seconds; the long limit is only for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(positions.size() >= 34, 10000);
        QCOMPARE(positions.at(30), -2);
        QCOMPARE(positions.at(31), 0); // 32 ticks standing still
        QCOMPARE(positions.at(32), 2); // then 2 px per tick
        QCOMPARE(positions.at(33), 4);
    }

    void positionWrapsAtTheRepeat()
    {
        ScrollText text;
        text.resize(80, 30);
        text.setText(longText());
        const int whole = text.fontMetrics().horizontalAdvance(longText() + text.separator());
        // The slot is called by hand and no event loop runs here, so the real timer can't add
        // ticks. 32 calls lead from -64 to 0.
        for (int i = 0; i < 32; ++i)
            QMetaObject::invokeMethod(&text, "timer_timeout");
        QCOMPARE(text.scrollPosition(), 0);
        int previous = 0;
        int ticks = 0;
        // The bound ends the loop if the position never wraps; the count then fails the comparison
        // below instead of the test hanging.
        while (ticks <= whole / 2 + 1) {
            QMetaObject::invokeMethod(&text, "timer_timeout");
            ++ticks;
            // A falling position is the wrap. It comes with the first tick that reaches the whole
            // width: after 150 ticks for 300 px, after 151 for 301 px.
            if (text.scrollPosition() < previous)
                break;
            previous = text.scrollPosition();
        }
        // One copy of text and separator further on, it starts over.
        QCOMPARE(ticks, (whole + 1) / 2);
        // The overshoot is kept: 0 after an even width, 1 after an odd one.
        QVERIFY(text.scrollPosition() >= 0 && text.scrollPosition() < 2);
    }

    // Only a change between fitting and not fitting matters. From 80 to 90 the text is still too
    // wide, so the position after two ticks, -64 + 4 = -60, is kept. When the text fits again the
    // timer stops, but the position stays where it was.
    void resizeChangingTheFitRestarts_data()
    {
        QTest::addColumn<int>("firstWidth");
        QTest::addColumn<int>("secondWidth");
        QTest::addColumn<bool>("scrolling");
        QTest::addColumn<int>("position"); // after a few ticks and the resize
        QTest::newRow("narrower: starts at -64") << 1000 << 80 << true << -64;
        QTest::newRow("still too narrow: keeps running") << 80 << 90 << true << -60;
        QTest::newRow("wide again: stops") << 80 << 1000 << false << -60;
    }

    void resizeChangingTheFitRestarts()
    {
        QFETCH(int, firstWidth);
        QFETCH(int, secondWidth);
        QFETCH(bool, scrolling);
        QFETCH(int, position);
        ScrollText text;
        text.resize(firstWidth, 30);
        // Shown first, because Qt holds back the resize event of a hidden widget until it is
        // shown.
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        text.setText(longText());
        // In the row that starts at 1000 px nothing scrolls yet, so there is nothing to tick and
        // the position must begin at -64.
        if (text.isScrolling()) {
            QMetaObject::invokeMethod(&text, "timer_timeout");
            QMetaObject::invokeMethod(&text, "timer_timeout");
        }
        text.resize(secondWidth, 30);
        // Delivers what the resize has queued without letting the timer run, which would move the
        // position.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(text.isScrolling(), scrolling);
        QCOMPARE(text.scrollTimer().isActive(), scrolling);
        QCOMPARE(text.scrollPosition(), position);
    }

    void timerStandsStillWhileNotSeen_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("window hidden") << false;
        QTest::newRow("window minimised") << true;
    }

    void timerStandsStillWhileNotSeen()
    {
        QFETCH(bool, minimise);
        QWidget window;
        window.resize(200, 40);
        auto* text = new ScrollText(&window);
        text->setGeometry(0, 0, 80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        text->setText(longText());
        QVERIFY(text->scrollTimer().isActive());

        if (minimise)
            window.showMinimized();
        else
            window.hide();
        QTRY_VERIFY(!text->scrollTimer().isActive());
        text->setText(longText() + QStringLiteral(" 2")); // a new title while unseen starts nothing
        // The text is still too wide, so isScrolling() is true; only the timer waits for the
        // window to be seen.
        QVERIFY(text->isScrolling());
        QVERIFY(!text->scrollTimer().isActive());

        if (minimise)
            window.showNormal();
        else
            window.show();
        // The timer must start again by itself, without another setText().
        QTRY_VERIFY(text->scrollTimer().isActive());
    }

    // A tick repaints the line only: the widget beside it gets no paint.
    void tickRepaintsOnlyItself()
    {
        QWidget window;
        window.resize(300, 40);
        auto* text = new ScrollText(&window);
        text->setGeometry(0, 0, 80, 30);
        auto* sibling = new QWidget(&window);
        // The sibling begins 20 px to the right of the text, so a repaint limited to the line
        // can't touch it.
        sibling->setGeometry(100, 0, 100, 30);
        text->setText(longText());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Paints left over from showing the window are worked off before the counters are
        // installed; otherwise they would be counted.
        QCoreApplication::sendPostedEvents();
        PaintCounter textPaints;
        PaintCounter siblingPaints;
        text->installEventFilter(&textPaints);
        sibling->installEventFilter(&siblingPaints);
        QMetaObject::invokeMethod(text, "timer_timeout");
        // At least one, not exactly one, because the real timer may tick during the wait.
        QTRY_VERIFY(textPaints.paints >= 1);
        QCOMPARE(siblingPaints.paints, 0);
    }

    // A stream repeats its title with every metadata block: the marquee goes on where it is and
    // the line is not painted again for it.
    void sameTitleAgainChangesNothing()
    {
        QWidget window;
        window.resize(200, 40);
        auto* text = new ScrollText(&window);
        text->setGeometry(0, 0, 80, 30);
        text->setText(longText());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 40 ticks lead from -64 to at least 16, so the text is clearly in motion and a restart
        // would show.
        for (int tick = 0; tick < 40; ++tick)
            QMetaObject::invokeMethod(text, "timer_timeout");
        QCoreApplication::sendPostedEvents();
        const int position = text->scrollPosition();
        QVERIFY(position > 0);
        PaintCounter paints;
        text->installEventFilter(&paints);
        text->setText(longText());
        // Repaints are queued in Qt, so a needless one would appear only now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(text->scrollPosition(), position);
        QVERIFY(text->scrollTimer().isActive());
        QCOMPARE(paints.paints, 0);
        text->setText(longText() + QStringLiteral(" 2"));
        QVERIFY(text->scrollPosition() < 0); // a new title starts from the beginning
    }

    void textIsPlain()
    {
        ScrollText text;
        text.resize(600, 30);
        text.setText("<b>Sender</b>");
        QCOMPARE(text.text(), QString("<b>Sender</b>"));
        // Drawn as it stands: the tags take room, so it is as wide as the literal text.
        const QImage image = text.grab().toImage();
        int right = 0;
        // Finds the rightmost column with a pixel that isn't background. Read as markup, the text
        // would end at about the width of "Sender" alone.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) && QColor(image.pixel(x, y)) != text.palette().window().color())
                    right = x;
        QVERIFY(right > text.fontMetrics().horizontalAdvance("Sender"));
    }

    // Screen readers get the whole line as a static text, also while only a part of it is in view.
    void readsAsTheWholeLine()
    {
        ScrollText text;
        text.resize(80, 30);
        text.setText(longText());
        QVERIFY(text.isScrolling());
        // Qt owns this interface, so it isn't deleted here.
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(&text);
        QVERIFY(line);
        QCOMPARE(line->role(), QAccessible::StaticText);
        QCOMPARE(line->text(QAccessible::Name), longText());
        QAccessibleTextInterface* chars = line->textInterface();
        QVERIFY(chars);
        QCOMPARE(chars->characterCount(), longText().size());
        // The end offset isn't included: 0 to 3 gives three characters. An end of -1 in the next
        // check means up to the end of the text.
        QCOMPARE(chars->text(0, 3), QString("Ein"));
        QCOMPARE(chars->text(4, -1), longText().mid(4));
        QCOMPARE(chars->selectionCount(), 0);
        // A name set from outside takes precedence over the text, and the same interface reports
        // it at once.
        text.setAccessibleName("Sender");
        QCOMPARE(line->text(QAccessible::Name), QString("Sender"));
    }
};

// The class stands in a .cpp file, so the moc file has to be included below it.
HALVANA_TEST_MAIN_GUI(tst_scrollText)
#include "tst_scrollText.moc"
