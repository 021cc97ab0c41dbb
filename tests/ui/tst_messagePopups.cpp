/*
 * Exercises the popups that tell or ask the user something: where they appear, what closes them,
 * which answer they report and what starting an update sets off. They share one host window and
 * are created on the heap; a guarded pointer turns null once a popup has deleted itself, and the
 * shrinking signal marks the start of its closing. After each test row the remaining popups are
 * closed and waited for, so the next one starts with an empty registry. The database lasts for the
 * whole run, so stored answers need separate keys.
 */
#include "PopupTestHost.h"
#include "base/PortalUrl.h"
#include "data/Database.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupRegistry.h"
#include "kit/errorPopup.h"
#include "kit/helpPopup.h"
#include "service/PlayerDaemon.h"
#include "shell/versionInfo.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

class tst_messagePopups : public QObject
{
    Q_OBJECT

private slots:
    // The geometry checks below use fixed pixel values, so the zoom is set before a popup is
    // built. They also take the host's centre to be (400, 300).
    void initTestCase()
    {
        TestDatabase::fresh();
        PopupTest::standardZoom();
        QVERIFY(host.showActive());
        // Notes the page that the version popup opens, so that no browser starts.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }

    void init()
    {
        // A pointer resting where a popup opens could send it hover events of its own.
        PopupTest::pointerAway();
        opened.clear();
    }

    // Qt Test runs this after a failed test too, so a popup left open does not spoil the next one.
    // Closing takes time, hence the wait for the registry to empty.
    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void playerPopupShape()
    {
        // The last argument is the timeout in seconds: 3 becomes a timer interval of 3000 ms.
        auto* popup = new PlayerPopup("Fehler", "<b>Sender</b> & Co", 0, &host, 3);
        QVERIFY(popup->isVisible());
        QVERIFY(!popup->isAnimating()); // appears at once
        QCOMPARE(popup->width(), 300);
        // Centred on the host: half the width of 300 is 150, so x = 250. The height depends on the
        // text, so y is worked out from it.
        QCOMPARE(popup->pos(), QPoint(400 - 150, 300 - popup->height() / 2));
        QCOMPARE(popup->textLabel()->textFormat(), Qt::PlainText); // outside text stays text
        // Title and text are joined without a separator, and the markup in the text is kept as
        // typed.
        QCOMPARE(popup->titleLabel()->accessibleName(), QString("Fehler<b>Sender</b> & Co"));
        QVERIFY(popup->autoCloseTimer());
        QCOMPARE(popup->autoCloseTimer()->interval(), 3000);
        QVERIFY(popup->autoCloseTimer()->isActive());
        QVERIFY(!popup->backgroundImage().isNull());
    }

    // Type 3 stays open whatever the timeout or a body click says, while types 0 and 4 give way to
    // a body click.
    void playerPopupCloses_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("click");
        QTest::addColumn<bool>("closes");
        QTest::newRow("type 0, timeout") << 0 << 1 << false << true;
        QTest::newRow("type 0, body click") << 0 << 0 << true << true;
        QTest::newRow("type 4, body click") << 4 << 0 << true << true;
        QTest::newRow("type 3, timeout given") << 3 << 1 << false << false;
        QTest::newRow("type 3, body click") << 3 << 0 << true << false;
    }

    void playerPopupCloses()
    {
        QFETCH(int, type);
        QFETCH(int, timeout);
        QFETCH(bool, click);
        QFETCH(bool, closes);
        QPointer<PlayerPopup> popup = new PlayerPopup("Titel", "Text", type, &host, timeout);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QSignalSpy result(popup.data(), &PlayerPopup::result);
        // A timer exists just when the type allows it and the timeout is above zero: type 0 with 1
        // has one, type 0 with 0 and type 3 with 1 have none.
        QCOMPARE(popup->autoCloseTimer() != nullptr, type != 3 && timeout > 0);
        if (click)
            QTest::mouseClick(popup->textLabel(), Qt::LeftButton);
        if (closes) {
            // The five seconds cover the one-second timeout and the closing that follows.
            QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 5000);
            QCOMPARE(shrinking.size(), 1);
            // Closing by timeout or body click is no answer, so no result may be sent.
            QCOMPARE(result.size(), 0);
        } else {
            // The corner belongs to the popup itself and not to the text label, so both places are
            // tried. For the row with a timeout, the missing timer checked above shows that
            // nothing will close it later.
            QTest::mouseClick(popup.data(), Qt::LeftButton, {}, QPoint(5, 5));
            QCOMPARE(shrinking.size(), 0);
        }
    }

    // The keys go to the host window, where they close an errorPopup; here they must do nothing,
    // and the close button still works.
    void playerPopupIgnoresKeys()
    {
        QPointer<PlayerPopup> popup = new PlayerPopup("Titel", "Text", 3, &host, 0);
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QTest::keyClick(&host, Qt::Key_Escape);
        QTest::keyClick(&host, Qt::Key_Return);
        QTest::keyClick(&host, Qt::Key_Enter);
        QCOMPARE(shrinking.size(), 0);
        QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
        QCOMPARE(shrinking.size(), 1);
    }

    // Follows a question from its countdown to its answer. The first button stops the timer,
    // restartTimer() sets it going again, and one click settles the result.
    void answerButtons()
    {
        QPointer<PlayerPopup> popup = new PlayerPopup("Funkwolke", "Abgleichen?", 4, &host, 5);
        const int heightWithout = popup->height();
        QVERIFY(popup->autoCloseTimer()->isActive());
        Label* yes = popup->addWarningButton(1, "Ja, bitte");
        QVERIFY(!popup->autoCloseTimer()->isActive()); // a question waits for its answer
        Label* no = popup->addWarningButton(0, "Nein, danke");
        QVERIFY(popup->height() > heightWithout);
        QCOMPARE(yes->accessibleName(), QString("Ja, bitte"));
        QCOMPARE(no->itemId, 0);
        popup->restartTimer(0);
        QVERIFY(popup->autoCloseTimer()->isActive());
        // Answer 0 is pending while the timer runs, the same number as the id of the second
        // button.
        QCOMPARE(popup->pendingAnswer(), 0);
        // Stopped by hand, so the popup cannot close by itself during the checks that follow.
        popup->autoCloseTimer()->stop();

        // Right-aligned, a disabled "|" between them.
        QTRY_VERIFY(yes->isVisible());
        // The separator has no accessor, so it is found by its text among the labels of the
        // content.
        const QList<Label*> labels = popup->contentWidget()->findChildren<Label*>();
        Label* separator = nullptr;
        for (Label* l : labels)
            if (l->text() == "|")
                separator = l;
        QVERIFY(separator);
        QVERIFY(!separator->isEnabled());
        QVERIFY(yes->x() < separator->x() && separator->x() < no->x());
        QVERIFY(popup->contentWidget()->width() - (no->x() + no->width()) < 30);

        // The body ignores clicks while there are buttons.
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        QTest::mouseClick(popup->textLabel(), Qt::LeftButton);
        QCOMPARE(shrinking.size(), 0);

        QSignalSpy result(popup.data(), &PlayerPopup::result);
        // The popup is deleted some time after the click, so the second button can still be
        // clicked here. The first answer must win: one result with the value 1, and one shrinking
        // signal.
        QTest::mouseClick(yes, Qt::LeftButton);
        QTest::mouseClick(no, Qt::LeftButton);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().first().toInt(), 1);
        QCOMPARE(shrinking.size(), 1);
        QTRY_VERIFY(popup.isNull());
    }

    // A ticked box stores "1" and the chosen answer under two keys. Unticked, "0" is stored under
    // the first key and the answer 1 must not be kept.
    void rememberedAnswer_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("rememberValue");
        QTest::addColumn<QString>("answerValue");
        QTest::newRow("checked, yes") << true << 1 << "1"
                                      << "1";
        QTest::newRow("checked, no") << true << 0 << "1"
                                     << "0";
        QTest::newRow("unchecked") << false << 1 << "0"
                                   << "";
    }

    void rememberedAnswer()
    {
        QFETCH(bool, checked);
        QFETCH(int, answer);
        QFETCH(QString, rememberValue);
        QFETCH(QString, answerValue);
        // The row's name goes into both keys, for instance merken_unchecked, so a value stored by
        // one row cannot satisfy the check of another.
        const QString rememberKey = QString("merken_%1").arg(QTest::currentDataTag());
        const QString answerKey = QString("antwort_%1").arg(QTest::currentDataTag());
        auto* popup = new PlayerPopup("Frage", "Text", 4, &host, 0);
        Label* button = popup->addWarningButton(answer, "Antwort");
        popup->addRemember(rememberKey, answerKey);
        auto* box = popup->contentWidget()->findChild<QCheckBox*>();
        QVERIFY(box);
        QVERIFY(!box->accessibleName().isEmpty());
        box->setChecked(checked);
        QTest::mouseClick(button, Qt::LeftButton);
        // Read straight after the click: the answer is stored while the click is handled, not when
        // the popup has gone.
        QCOMPARE(Database::GetDBSettings(rememberKey), rememberValue);
        QCOMPARE(Database::GetDBSettings(answerKey), answerValue);
    }

    void errorPopupCloses_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Ok button") << false;
        QTest::newRow("Return") << true;
    }

    void errorPopupCloses()
    {
        QFETCH(bool, byReturn);
        QPointer<errorPopup> popup = new errorPopup(&host, "<i>kaputt</i>");
        // Unlike a PlayerPopup, this one grows into place, so the final geometry can be compared
        // after the animation and not before.
        QVERIFY(popup->isAnimating()); // it grows
        QTRY_VERIFY(!popup->isAnimating());
        // 300 by 200 around the centre (400, 300) starts at x = 400 - 150 = 250 and y = 300 - 100
        // = 200.
        QCOMPARE(popup->geometry(), QRect(250, 200, 300, 200));
        QCOMPARE(popup->messageLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(popup->okButton()->accessibleName(), QString("Ok"));
        QSignalSpy shrinking(popup.data(), &popupWnd::shrinking);
        // Return is sent to the host and not to the popup, and must have the same effect as the
        // button.
        if (byReturn)
            QTest::keyClick(&host, Qt::Key_Return);
        else
            QTest::mouseClick(popup->okButton(), Qt::LeftButton);
        QCOMPARE(shrinking.size(), 1);
        QTRY_VERIFY(popup.isNull());
    }

    void versionInfoUpdate_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("recorder, button") << true << false;
        QTest::newRow("recorder, Return") << true << true;
        QTest::newRow("no recorder") << false << false;
    }

    // A local server plays the running recorder on its presence socket and collects what the popup
    // sends. Without it the update must still open the page and close the popup.
    void versionInfoUpdate()
    {
        QFETCH(bool, recorder);
        QFETCH(bool, byReturn);
        QLocalServer server;
        // A socket file left by an earlier run would make listen() fail, so it is removed first.
        QLocalServer::removeServer(PlayerDaemon::presenceSocketPath());
        QByteArray received;
        if (recorder) {
            QVERIFY(server.listen(PlayerDaemon::presenceSocketPath()));
            // The data may arrive before readyRead is connected, so what is already there is read
            // once directly as well; otherwise those bytes could go unnoticed.
            connect(&server, &QLocalServer::newConnection, &server, [&] {
                QLocalSocket* peer = server.nextPendingConnection();
                connect(peer, &QLocalSocket::readyRead, peer, [&received, peer] { received += peer->readAll(); });
                received += peer->readAll();
            });
        }
        QPointer<versionInfo> popup = new versionInfo(&host);
        QTRY_VERIFY(!popup->isAnimating());
        QCOMPARE(popup->size(), QSize(300, 150));
        QCOMPARE(popup->updateButton()->accessibleName(), QString("Update starten"));
        if (byReturn)
            QTest::keyClick(&host, Qt::Key_Return);
        else
            QTest::mouseClick(popup->updateButton(), Qt::LeftButton);
        // The popup is still there right after the click but its button is disabled, so a second
        // click cannot start the update again.
        QVERIFY(!popup.isNull() && !popup->updateButton()->isEnabled());
        QCOMPARE(opened, QList<QUrl>{PortalUrl::page("/radio/radioaufnehmen/kalvoro-player")});
        // The bytes travel through the event loop, so they need a retrying check, whereas the
        // opened page was known at once.
        if (recorder)
            QTRY_COMPARE(received, QByteArray("terminate"));
        QTRY_VERIFY(popup.isNull());
        // Checked after the popup has gone, so that in the row without a recorder the whole
        // closing has had its chance to send something.
        QCOMPARE(received.isEmpty(), !recorder);
    }

    // Title and text are set after construction, yet the geometry holds without waiting: 300 by
    // 250 around (400, 300) gives x = 250 and y = 300 - 125 = 175.
    void helpPopupOpensCentred()
    {
        auto* popup = new helpPopup(&host);
        popup->setTitle("Hilfe");
        popup->setText("<b>Hinweis</b>");
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->geometry(), QRect(250, 175, 300, 250));
        QVERIFY(!popup->backgroundImage().isNull());
    }

private:
    // Parent of the popups in all tests here; as a member it lives longer than any single test.
    PopupTestHost host;
    QList<QUrl> opened;
};

HALVANA_TEST_MAIN_GUI(tst_messagePopups)
#include "tst_messagePopups.moc"
