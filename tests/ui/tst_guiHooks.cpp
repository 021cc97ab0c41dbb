/*
 * Drives the GUI hooks from the places that call them: directly, through the database and through
 * the filter panel. The hooks are installed once for the whole run, and each test then looks in
 * the popup registry for what they opened and reads its texts, parent and buttons. Where a request
 * goes out, the test also checks what the portal received. Popups, portal, database and hook log
 * are shared state, so they are reset around every test.
 */
#include "FakeContentHooks.h"
#include "PopupTestHost.h"
#include "data/Database.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupRegistry.h"
#include "kit/serverResponseFeedback.h"
#include "shell/filterView.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QSignalSpy>

namespace {
// Walks the whole registry and keeps the last popup that casts to T, so a later entry replaces an
// earlier one. Null if there is none, which the tests also use to show that nothing opened.
template <typename T>
T* newest()
{
    T* found = nullptr;
    for (QWidget* w : PopupRegistry::instance()->popups())
        if (auto* t = qobject_cast<T*>(w))
            found = t;
    return found;
}

// Finds the button by its exact accessible name; null if no button has that caption, so callers
// check before clicking.
Label* buttonNamed(PlayerPopup* popup, const QString& caption)
{
    for (Label* b : popup->buttons())
        if (b->accessibleName() == caption)
            return b;
    return nullptr;
}
}

class tst_guiHooks : public PortalTestCase
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PopupTest::standardZoom();
        QVERIFY(startPortal());
        QVERIFY(host.showActive());
        // setParent() hides a widget, and the host is on screen already, so content needs its own
        // show() afterwards.
        content.setParent(&host);
        content.setGeometry(100, 100, 600, 400);
        content.show();
        AppHooks::install(&hooks);
    }

    // The hooks are a member of this object, so the installed pointer is taken back before they
    // are destroyed.
    void cleanupTestCase() { AppHooks::install(nullptr); }

    void init()
    {
        PopupTest::pointerAway();
        resetPortal();
        TestDatabase::fresh();
        hooks.log.clear();
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        // Waits until the registry is really empty; a popup left over would be found by newest()
        // in the next test.
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void messageOverTheHost()
    {
        hooks.showMessage("Datenbank", "DB: fehler <pfad>", 0, 0);
        auto* popup = newest<PlayerPopup>();
        QVERIFY(popup);
        QCOMPARE(popup->parentWidget(), &host);
        QCOMPARE(popup->textLabel()->text(), QString("DB: fehler <pfad>"));
        // With 0 for both last arguments the message gets no timer and stays until it is closed.
        QVERIFY(!popup->autoCloseTimer());
    }

    void questionWithoutHost()
    {
        // With no host to open over, both calls must return false and leave the registry empty.
        GuiHooks orphan(nullptr);
        QVERIFY(!orphan.askQuestion("T", "X", 0, 0, {{1, "Ja"}}, 1, [](int) {}));
        QVERIFY(!orphan.serverResponseFeedback(QJsonObject{{"actionName", "x"}}, "a", "b", "c", QModelIndex()));
        QVERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void cloudQuestion_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("syncRequests");
        QTest::newRow("Ja, bitte") << "Ja, bitte" << 1;
        QTest::newRow("Nein, danke") << "Nein, danke" << 0;
    }

    void cloudQuestion()
    {
        QFETCH(QString, click);
        QFETCH(int, syncRequests);
        // This status makes the database ask its question through the installed hooks, and the
        // popup must be there as soon as the call returns.
        Database::instance()->SetCloudStatus("5000", "0", "0");
        auto* question = newest<PlayerPopup>();
        QVERIFY(question);
        QCOMPARE(question->titleLabel()->text(), QString("Funkwolke"));
        QCOMPARE(question->buttons().size(), 2);
        // The answer already pending before any click is 1.
        QCOMPARE(question->pendingAnswer(), 1);
        Label* button = buttonNamed(question, click);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);

        if (syncRequests) {
            auto* feedback = newest<serverResponseFeedback>();
            QVERIFY(feedback);
            QCOMPARE(feedback->parentWidget(), &content);
            // The spy is set up before the event loop runs again, so the reply can't arrive
            // unnoticed.
            QSignalSpy done(feedback, &serverResponseFeedback::done);
            QVERIFY(done.wait(10000));
            QCOMPARE(feedback->textLabel()->text(), QString("Alle Daten erfolgreich synchronisiert"));
        } else {
            QVERIFY(!newest<serverResponseFeedback>());
        }
        // The column serves as a flag above and as a count here: one request after yes, none after
        // no.
        QCOMPARE(requests("syncToCloud").size(), syncRequests);
    }

    void timerLookupReports()
    {
        // A timer link whose broadcast the portal does not know is planned locally.
        setReply("sucheSendung", QJsonObject{{"status", 0}});
        Database::instance()->findBroadcast("17", "20300101200000", "20300101210000",
                                            "dazivid:\\|timer|Abend|17|20300101200000|20300101210000");
        // The lookup is answered later, through the event loop, so the feedback is awaited; its
        // text is polled too, since it may change after the popup appears.
        QTRY_VERIFY_WITH_TIMEOUT(newest<serverResponseFeedback>(), 10000);
        auto* feedback = newest<serverResponseFeedback>();
        QCOMPARE(feedback->parentWidget(), &content);
        QTRY_COMPARE(feedback->textLabel()->text(), QString("Aufnahme erfolgreich eingeplant"));
        // init() clears the log, so this entry comes from this test.
        QVERIFY(hooks.log.contains("localRecording"));
    }

    void wishListFromThePanel()
    {
        filterView* panel = filterView::instance();
        panel->setGroup(filterView::BroadcastSearch, nullptr);
        panel->lineEdit->setText("Jazz");
        panel->slotSearchAsWishList();
        // The panel is a shared instance, so the text is removed again. The request checked below
        // must still carry "Jazz", which means the slot has to take the word before it returns.
        panel->lineEdit->clear();
        auto* feedback = newest<serverResponseFeedback>();
        QVERIFY(feedback);
        // This is the text before the reply; the event loop has not run since the slot was called.
        QCOMPARE(feedback->textLabel()->text(), QString("Erstelle Wunschliste..."));
        QSignalSpy done(feedback, &serverResponseFeedback::done);
        QVERIFY(done.wait(10000));
        const QJsonArray sent = requests("addToWishList");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("json").toObject().value("stichwort").toString(), QString("Jazz"));
    }

private:
    // The order matters: hooks takes the addresses of the two widgets, so they come first. Members
    // are destroyed in reverse, so content leaves its parent before host goes; otherwise host
    // would delete a child that was never allocated with new.
    PopupTestHost host;
    QWidget content;
    FakeContentHooks hooks{&host, &content};
};

HALVANA_TEST_MAIN_GUI(tst_guiHooks)
#include "tst_guiHooks.moc"
