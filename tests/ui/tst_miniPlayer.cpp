/*
 * Tests a small frameless window that takes its texts and picture from a player bar and stands in
 * for the bar's window. Before every test function and data row, init() builds a new store, a host
 * window and a bar inside it; cleanup() tears them down again. The tests then open the mini player
 * through the bar's button or construct it directly on the bar, and read its state back through
 * its accessors. Where it was last placed travels through the database: a test writes the setting
 * before construction and reads it after deletion.
 */
#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "data/Database.h"
#include "data/ImageManager.h"
#include "shell/miniPlayer.h"
#include "shell/playerWidget.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QTemporaryDir>

// The mini player over a bar in a bare host: mirroring, its stored place, dragging and closing.
class tst_miniPlayer : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    // Child of host, which deletes it; valid only between init() and cleanup().
    playerWidget* bar = nullptr;

    // Delivers the event synchronously and straight to w, without moving the real pointer. The
    // global position is computed from where w stands at the time of the call, so a move sent
    // after a press sees the widget's current place.
    static void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

private slots:
    void initTestCase() { qputenv("HALVANA_AUDIO", "null"); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        bar->setGeometry(0, 0, 900, 240);
        host->show();
    }

    void cleanup()
    {
        // A mini player writes its position when deleted, so it has to go before the database
        // does. The cast spares the other top-level widgets, such as host, which its unique_ptr
        // owns.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<miniPlayer*>(w))
                delete w;
        host.reset();
        FrontEnd::settle();
        Database::destroyInstance();
    }

    // The bar's button opens it in place of the window.
    void standsInForTheWindow()
    {
        bar->findChild<QAbstractButton*>("miniPlayerBtn")->click();
        QVERIFY(!host->isVisible());
        miniPlayer* mini = nullptr;
        // The click hands back no pointer, so the new window is looked up among the top-level
        // widgets. It stays open at the end of the test and cleanup() deletes it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<miniPlayer*>(w))
                mini = m;
        QVERIFY(mini);
        QVERIFY(mini->isVisible());
        QCOMPARE(mini->size(), QSize(250, 250));
        QVERIFY(mini->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(mini->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(mini->closeButton()->geometry(), QRect(250 - 20 - 5, 5, 20, 20));
        QCOMPARE(mini->closeButton()->accessibleName(), QString("Schließen"));
        QCOMPARE(mini->findChild<QAbstractButton*>("miniPlayBtn")->accessibleName(), QString("Play"));
    }

    // Lines and logo follow the bar at once.
    void mirrorsTheBar()
    {
        miniPlayer mini(bar);
        mini.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mini));
        QCOMPARE(mini.upperText(), QString("kalvoro-Player"));
        bar->onInfo(playerWidget::TITLE, "Oben");
        QCOMPARE(mini.upperText(), QString("Oben"));
        bar->onInfo(playerWidget::STREAMTITLE, "Unten");
        QCOMPARE(mini.lowerText(), QString("Unten"));

        QStandardItemModel model;
        bar->setIndex(PlayerBarTest::addRow(&model, "9", 5, PlayerBarTest::base64Png(Qt::red)));
        const QImage picture = mini.picture().toImage();
        QCOMPARE(picture.size(), QSize(250, 250));
        QCOMPARE(picture.pixelColor(10, 10), QColor(Qt::red)); // above the blurred strip
        // Near the bottom edge the blurred strip must have changed the plain red.
        QVERIFY(picture.pixelColor(125, 245) != QColor(Qt::red));
    }

    void storedPlace_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("two parts") << "120,80" << true << QPoint(120, 80);
        QTest::newRow("no number counts 0") << "x,70" << true << QPoint(0, 70);
        QTest::newRow("three parts ignored") << "1,2,3" << false << QPoint();
        QTest::newRow("one part ignored") << "5" << false << QPoint();
        QTest::newRow("nothing stored") << "" << false << QPoint();
    }
    void storedPlace()
    {
        QFETCH(QString, stored);
        QFETCH(bool, moved);
        QFETCH(QPoint, place);
        Database::SetDBSettings(miniPlayer::positionKey, stored);
        QPointer<miniPlayer> mini = new miniPlayer(bar);
        // Qt sets WA_Moved once a widget has been moved explicitly, so right after construction it
        // tells whether the stored value was applied.
        QCOMPARE(mini->testAttribute(Qt::WA_Moved), moved);
        if (moved)
            QCOMPARE(mini->pos(), place);
        // Deleting writes the current position, also in the rows whose stored value was ignored:
        // "1,2,3" ends up as "130,90".
        mini->move(130, 90);
        delete mini;
        QCOMPARE(Database::GetDBSettings(miniPlayer::positionKey), QString("130,90"));
    }

    // Only a left drag moves it, and without a jump: the pressed point stays under the pointer.
    void dragging_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("left") << int(Qt::LeftButton) << QPoint(220, 115);
        QTest::newRow("right: inert") << int(Qt::RightButton) << QPoint(200, 100);
    }
    // For the left button, the press at (10, 10) in a window at (200, 100) is global (210, 110).
    // The move to (30, 25) is global (230, 125); less the pressed offset (10, 10) that gives (220,
    // 115).
    void dragging()
    {
        QFETCH(int, button);
        QFETCH(QPoint, expected);
        miniPlayer mini(bar);
        mini.move(200, 100);
        mini.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mini));
        const auto b = Qt::MouseButton(button);
        sendMouse(&mini, QEvent::MouseButtonPress, QPoint(10, 10), b, b);
        sendMouse(&mini, QEvent::MouseMove, QPoint(30, 25), Qt::NoButton, b);
        QCOMPARE(mini.pos(), expected);
    }

    // Esc, the close button or the window system: the window comes back, the mini player goes.
    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close button") << "button";
        QTest::newRow("window system") << "close";
    }
    void closing()
    {
        QFETCH(QString, how);
        // Puts the host in the state the bar's button leaves it in, so that its return can be
        // seen.
        host->hide();
        QPointer<miniPlayer> mini = new miniPlayer(bar);
        mini->show();
        mini->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mini));
        if (how == "esc")
            QTest::keyClick(mini, Qt::Key_Escape);
        else if (how == "button")
            mini->closeButton()->click();
        else
            mini->close();
        // With WA_DeleteOnClose Qt deletes the widget later from the event loop, so the check
        // waits for the QPointer to clear. This is also why the mini player is on the heap here.
        QTRY_VERIFY(!mini);
        QVERIFY(host->isVisible());
    }
};

HALVANA_TEST_MAIN_GUI(tst_miniPlayer)
#include "tst_miniPlayer.moc"
