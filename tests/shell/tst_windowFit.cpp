#include "shell/WindowFit.h"
#include "support/TestMain.h"

#include <QMargins>
#include <QtTest>

Q_DECLARE_METATYPE(QMargins)

// A window restored from a place stored on another screen lands inside this screen's free area:
// moved as little as needed, shrunk only when larger than the room, never below its minimum,
// and when that is larger than the screen its top left corner (the title bar) stays on it.
class tst_windowFit : public QObject
{
    Q_OBJECT

private slots:
    void inside_data()
    {
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("fitted");
        const QRect laptop(0, 0, 1366, 768);
        const QRect laptopWithPanel(0, 0, 1366, 740);
        const QSize minimum(815, 556);
        // 70 % of a 1600 x 1000 screen, centred there.
        const QRect fromLargeScreen(240, 150, 1120, 700);
        QTest::newRow("fits: stays") << QRect(100, 30, 900, 600) << laptop << minimum << QMargins()
                                     << QRect(100, 30, 900, 600);
        QTest::newRow("from 1600x1000: hung 82 px below, moved up")
            << fromLargeScreen << laptop << minimum << QMargins() << QRect(240, 68, 1120, 700);
        QTest::newRow("from 1600x1000, above a panel")
            << fromLargeScreen << laptopWithPanel << minimum << QMargins() << QRect(240, 40, 1120, 700);
        QTest::newRow("with a title bar and borders")
            << fromLargeScreen << laptop << minimum << QMargins(1, 30, 1, 1) << QRect(240, 67, 1120, 700);
        QTest::newRow("off the right edge")
            << QRect(900, 50, 900, 600) << laptop << minimum << QMargins() << QRect(466, 50, 900, 600);
        QTest::newRow("off the top left")
            << QRect(-200, -50, 900, 600) << laptop << minimum << QMargins(1, 30, 1, 1) << QRect(1, 30, 900, 600);
        QTest::newRow("wholly off the screen")
            << QRect(3000, 2000, 900, 600) << laptop << minimum << QMargins() << QRect(466, 168, 900, 600);
        QTest::newRow("larger than the screen: shrunk to it")
            << QRect(0, 0, 1600, 1000) << laptop << minimum << QMargins() << QRect(0, 0, 1366, 768);
        QTest::newRow("screen on the right of another") << QRect(1500, 150, 1120, 700) << QRect(1600, 0, 1366, 768)
                                                        << minimum << QMargins() << QRect(1600, 68, 1120, 700);
        QTest::newRow("screen smaller than the minimum: top left kept on it")
            << QRect(100, 100, 900, 600) << QRect(0, 0, 800, 500) << minimum << QMargins() << QRect(0, 0, 815, 556);
    }

    void inside()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, available);
        QFETCH(QSize, minimum);
        QFETCH(QMargins, frame);
        QFETCH(QRect, fitted);
        QCOMPARE(WindowFit::inside(window, available, minimum, frame), fitted);
    }
};

HALVANA_TEST_MAIN_CORE(tst_windowFit)
#include "tst_windowFit.moc"
