/*
 * Drives a real player bar inside a 900 x 500 test window, talks to a simulated portal, and checks
 * what its menu shows, where it opens and what each entry does. One window, bar and set of
 * recorders are built once and shared by the tests; init() empties the logs before each data row
 * and cleanup() waits until the popups are gone. A typical test puts a one-row model behind the
 * bar with showRow(), then either presses the menu button or calls onContextMenuClicked()
 * directly. The outcome is read back from the shell's call log, the caught URLs, the play
 * recorder, the database and the requests the portal logged.
 */
#include "../views/ViewTestUtil.h"
#include "CallRecorder.h"
#include "FakeContentHooks.h"
#include "PopupTestHost.h"

#include "data/DownloadManager.h"
#include "data/WebActions.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "kit/customButton.h"
#include "kit/serverResponseFeedback.h"
#include "shell/playerWidget.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestSql.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

using R = kalvoroDataModel;
using ViewTest::rolesOf;
using Item = contextMenu::CONTEXT_MENU_ITEM;

namespace {
// Fields taken out of a logged request before it is compared. QJsonObject equality covers every
// key, so an expected {"actionName", "id"} pair would not match while any of these were still
// present.
const QStringList kEnvelope{"client", "platform", "skin_id", "client_id", "pixelRatio", "anz_items", "user", "pw"};

// The shell over the test window, recording what the bar asks of it.
class Shell : public FakeShell
{
public:
    // Not owned. It is null until initTestCase() sets it, which happens before the shell is
    // installed, so the bar gets a real window from mainWindow() and contentHost().
    QWidget* host = nullptr;
    void closePopUps() override
    {
        // Logged before the base call, so "close" stands ahead of anything recorded as a result of
        // closing. The tests compare the whole list, and so also check that popups are closed
        // before a pane or dialog opens.
        calls << "close";
        ShellHooks::closePopUps();
    }
    void favoritesChanged() override { calls << "favorites"; }
    QWidget* mainWindow() const override { return host; }
    QWidget* contentHost() const override { return host; }
};

// Flattens each entry to its text and numeric code, for example "Details 2". One list comparison
// then covers the texts, codes, order and number of entries.
QStringList describe(const QList<playerWidget::MenuEntry>& entries)
{
    QStringList out;
    for (const playerWidget::MenuEntry& e : entries)
        out << QStringLiteral("%1 %2").arg(e.text).arg(int(e.code));
    return out;
}
}

// The player bar's own menu: its entries by the current row's kind, where it opens, and what
// each entry does (a request, a change in the store, a pane or dialog, a web page).
class tst_playerBarMenu : public QObject
{
    Q_OBJECT

    TestServer portal{"portal_sim.py"};
    PopupTestHost host{QSize(900, 500)};
    Shell shell;
    FakeContentHooks* hooks = nullptr;
    // The bar is a child of the window but is deleted earlier, in cleanupTestCase(); the guarded
    // pointer turns null at that moment.
    QPointer<playerWidget> bar;
    // Borrowed pointer: the recorder is handed over to the bar in initTestCase(), so it must not
    // be deleted here or used after the bar is gone.
    CallRecorder* recorder = nullptr;
    // The model behind the bar's current row. It outlives each single test, so a row stays in
    // place until the next replace().
    RoleRows rows;
    // Addresses caught by the LinkOpener handler in the order they were opened.
    QList<QUrl> opened;

    // The bar's current row, given role by role.
    QModelIndex showRow(const QVariantMap& roles)
    {
        // The index is taken only after the replacement, because one obtained earlier would refer
        // to the row that was just dropped.
        rows.replace({rolesOf(roles)});
        bar->setIndex(rows.index(0, 0));
        return rows.index(0, 0);
    }

    // Every web-interface request the portal saw (without the envelope), in order, once a
    // request sent afterwards has come back.
    QList<QJsonObject> sentRequests()
    {
        auto* marker = new DownloadManager();
        // The spy is connected before the marker request goes out, so a quick answer cannot slip
        // past it.
        QSignalSpy back(marker, &DownloadManager::downloadReady);
        marker->doRequest(QJsonObject{{"actionName", "getVersionInfo"}});
        back.wait(5000);
        marker->deleteLater();
        QList<QJsonObject> out;
        const QJsonArray all = QJsonDocument::fromJson(portal.get("/_sim/requests")).array();
        for (const QJsonValue& v : all) {
            const QJsonObject record = v.toObject();
            // Leaves out the marker itself and records whose action is an explicit JSON null. A
            // missing key would be undefined, which isNull() does not match.
            if (record.value("action").toString() == "getVersionInfo" || record.value("action").isNull())
                continue;
            // What remains is the action and its arguments, for example {"actionName":
            // "removeRecording", "id": "55"}.
            QJsonObject request = record.value("json").toObject();
            for (const QString& key : kEnvelope)
                request.remove(key);
            out << request;
        }
        return out;
    }

    // Returns the text of the first feedback popup in the registry, or an empty string while there
    // is none. That lets QTRY_COMPARE poll it until the server's answer has been shown.
    QString feedbackText() const
    {
        for (QWidget* w : PopupRegistry::instance()->popups())
            if (auto* f = qobject_cast<serverResponseFeedback*>(w))
                return f->textLabel()->text();
        return QString();
    }

    // Looks the menu up by object name at any depth below the window; null means that no menu
    // exists.
    contextMenu* openMenu() const { return host.findChild<contextMenu*>(QStringLiteral("playerBarMenu")); }

    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // caller carries on, so callers must still check openMenu() before using it.
    void pressMenuButton()
    {
        auto* button = bar->findChild<customButton*>(QStringLiteral("menuBtn"));
        QVERIFY(button);
        button->click();
    }

private slots:
    void initTestCase()
    {
        // Set ahead of creating the bar, since a process variable only affects code that reads it
        // afterwards.
        qputenv("HALVANA_AUDIO", "null");
        ViewTest::setUpWindowLayer();
        PopupTest::standardZoom();
        QVERIFY2(TestPortal::start(portal), qPrintable(portal.errorText()));
        // The window has to be known before the shell is installed and the bar is built, as the
        // shell hands it out as main window and content host.
        shell.host = &host;
        ShellHooks::install(&shell);
        hooks = new FakeContentHooks(&host);
        AppHooks::install(hooks);
        // Returning true reports the address as handled. The handler captures this object, so
        // cleanupTestCase() has to replace it before the object goes away.
        LinkOpener::setHandler([this](const QUrl& url) {
            opened << url;
            return true;
        });
        bar = new playerWidget(&host);
        auto calls = std::make_unique<CallRecorder>();
        // The raw pointer is fetched before the move, because the unique_ptr is empty afterwards.
        recorder = calls.get();
        bar->setPlayPathCalls(std::move(calls));
        bar->setGeometry(0, 0, 900, 240);
        QVERIFY(host.showActive());
    }

    void cleanupTestCase()
    {
        // The bar goes first, while the hooks it works with are still installed. Deleting it also
        // removes it from the window's children, so the window does not delete it a second time.
        delete bar;
        LinkOpener::setHandler({});
        AppHooks::install(nullptr);
        ShellHooks::install(nullptr);
        // Deleted only after AppHooks was reset above, otherwise the global hook would point at
        // freed memory for a moment.
        delete hooks;
    }

    // Qt runs this before every data row, not just once per test function. The bar, its current
    // row and the database are not reset here, so a test that depends on them has to set them up
    // itself.
    void init()
    {
        // Parks the pointer, so a position left by an earlier test cannot influence a popup.
        // menuFromTheKeys() relies on it for its "away" rows, which do not move the pointer
        // themselves.
        PopupTest::pointerAway();
        portal.post("/_sim/reset", "{}");
        shell.calls.clear();
        hooks->log.clear();
        opened.clear();
        recorder->calls.clear();
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        // Popups may stay registered for a while after closeAll(), so this polls until the
        // registry is empty. A leftover menu would otherwise be found by openMenu() in the next
        // test.
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    void entriesByItemType_data()
    {
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QStringList>("entries");
        // Texts and codes in the form describe() produces. The order is that of the menu, not of
        // the codes: 4 comes before 2.
        const QStringList station{"Anhoeren 0", "Favoriten+ 4", "Details 2", "Aufnehmen 1", "Homepage 3"};
        QStringList favourite = station;
        // The favourite flag changes only the text of the second entry; its code stays 4, so one
        // action serves both directions.
        favourite[1] = "Favoriten- 4";
        const QStringList recording{"Details 5", "Loeschen 10"};

        // In these rows key 256 holds the id, 290 the item type and 269 the favourite flag. The
        // keys are role numbers written as text.
        QTest::newRow("station") << QVariantMap{{"256", "12"}, {"290", 0}} << station;
        QTest::newRow("station, favourite") << QVariantMap{{"256", "12"}, {"290", 0}, {"269", 1}} << favourite;
        // The flag may arrive as a number or as text; "1" has to give the same menu as 1.
        QTest::newRow("station, favourite as text")
            << QVariantMap{{"256", "12"}, {"290", 0}, {"269", "1"}} << favourite;
        QTest::newRow("own station, favourite") << QVariantMap{{"256", "-3"}, {"290", 0}, {"269", 1}} << favourite;
        QTest::newRow("local recording") << QVariantMap{{"256", "201"}, {"290", 1}} << recording;
        QTest::newRow("Funkwolke recording") << QVariantMap{{"256", "55"}, {"290", 2}} << recording;
        QTest::newRow("podcast") << QVariantMap{{"256", "3301"}, {"290", 4}} << QStringList{};
        QTest::newRow("subscribed podcast") << QVariantMap{{"256", "3301"}, {"290", 5}} << QStringList{};
        QTest::newRow("external address") << QVariantMap{{"256", "1"}, {"290", 7}} << QStringList{};
        QTest::newRow("own station list row") << QVariantMap{{"256", "-3"}, {"290", 8}} << QStringList{};
        // A missing type must not pass for a station: an empty QVariant converts to 0, which is
        // the station's own type number, so absence has to be told apart from 0.
        QTest::newRow("no item type") << QVariantMap{{"256", "12"}} << QStringList{};
    }

    void entriesByItemType()
    {
        QFETCH(QVariantMap, roles);
        QFETCH(QStringList, entries);
        // A model of its own is enough, because menuEntries() is called on the class with nothing
        // but the index; the shared bar and its row stay untouched.
        RoleRows model({rolesOf(roles)});
        QCOMPARE(describe(playerWidget::menuEntries(model.index(0, 0))), entries);
    }

    // x: 10 left of the pointer; y: centred on it; then kept inside the parent (300 x 200 here).
    void menuPosition_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QPoint>("at");
        // x is 100 - 10 = 90 and y is 100 - 60 / 2 = 70; both lie inside the parent, so nothing is
        // moved.
        QTest::newRow("inside") << QPoint(100, 100) << QSize(80, 60) << QPoint(90, 70);
        // Integer division makes 61 / 2 = 30, so y is again 70.
        QTest::newRow("odd height rounds the half down") << QPoint(100, 100) << QSize(80, 61) << QPoint(90, 70);
        // 5 - 10 would be -5 and is raised to 0. The next two rows pin down the border: 10 gives 0
        // and 11 gives 1.
        QTest::newRow("left edge") << QPoint(5, 100) << QSize(80, 60) << QPoint(0, 70);
        QTest::newRow("x exactly 10") << QPoint(10, 100) << QSize(80, 60) << QPoint(0, 70);
        QTest::newRow("x 11") << QPoint(11, 100) << QSize(80, 60) << QPoint(1, 70);
        QTest::newRow("top edge") << QPoint(100, 20) << QSize(80, 60) << QPoint(90, 0);
        QTest::newRow("y exactly half the height") << QPoint(100, 30) << QSize(80, 60) << QPoint(90, 0);
        QTest::newRow("fits the bottom exactly") << QPoint(100, 170) << QSize(80, 60) << QPoint(90, 140);
        // 195 - 30 = 165 would push the menu past the bottom, so y is held at 200 - 60 = 140. The
        // row above reaches the same 140 without any correction.
        QTest::newRow("bottom edge") << QPoint(100, 195) << QSize(80, 60) << QPoint(90, 140);
        QTest::newRow("fits the right exactly") << QPoint(230, 100) << QSize(80, 60) << QPoint(220, 70);
        // 290 - 10 = 280 is held at 300 - 80 = 220, the largest x at which the menu still fits.
        QTest::newRow("right edge") << QPoint(290, 100) << QSize(80, 60) << QPoint(220, 70);
        QTest::newRow("bottom right corner") << QPoint(300, 200) << QSize(80, 60) << QPoint(220, 140);
        QTest::newRow("pointer outside above left") << QPoint(-40, -40) << QSize(80, 60) << QPoint(0, 0);
    }

    void menuPosition()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QSize, menu);
        QFETCH(QPoint, at);
        QCOMPARE(playerWidget::menuPosition(cursor, menu, QSize(300, 200)), at);
    }

    // The button opens the menu over the bar's parent at the pointer; a chosen entry acts on
    // the current row.
    void menuButtonOpensMenuAtPointer()
    {
        const QModelIndex row = showRow({{"256", "12"}, {"258", "Radio Beispiel"}, {"290", 0}});
        const QPoint pointer(300, 150);
        // The pointer must be in place before the click, because the menu takes its position from
        // it.
        QCursor::setPos(host.mapToGlobal(pointer));
        pressMenuButton();

        // A guarded pointer, since the menu deletes itself after a choice and the last check waits
        // for exactly that.
        QPointer<contextMenu> menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(menu->parentWidget(), static_cast<QWidget*>(&host));
        QCOMPARE(menu->index(), row);
        QStringList shown;
        for (Label* l : menu->entries()) {
            shown << QStringLiteral("%1 %2").arg(l->text()).arg(l->fkt);
            QCOMPARE(l->accessibleName(), l->text());
        }
        QCOMPARE(shown, (QStringList{"Anhoeren 0", "Favoriten+ 4", "Details 2", "Aufnehmen 1", "Homepage 3"}));
        const QSize size = menu->sizeHint();
        // Polled because the menu grows to its final size. The expected place comes from
        // menuPosition(), whose own numbers are checked in the table test above.
        QTRY_COMPARE(menu->geometry(), QRect(playerWidget::menuPosition(pointer, size, host.size()), size));

        // Entry 2 is "Details". The click has to close the popups first and then open the station
        // pane, and both calls are already logged when mouseClick() returns.
        QTest::mouseClick(menu->entries().at(2), Qt::LeftButton);
        QCOMPARE(shell.calls, (QStringList{"close", "stationPane 0"}));
        QTRY_VERIFY(menu.isNull());
    }

    // From the keys the menu opens at its button, wherever the pointer is, with its first entry
    // focused; Tab goes round its entries and never leaves it; the pointer does not close it,
    // neither when it opens (the end of its grow) nor by leaving it; Esc gives the focus back to
    // the button.
    void menuFromTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("pointer"); // away: outside the window; leaves: on the button, then out
        // Return and Enter are separate keys in Qt; the one on the number pad is Key_Enter and
        // carries the keypad modifier. Five keys with two pointer cases each give ten rows.
        const QList<QPair<QString, QPair<int, int>>> keys{{"Return", {Qt::Key_Return, Qt::NoModifier}},
                                                          {"Enter", {Qt::Key_Enter, Qt::KeypadModifier}},
                                                          {"Space", {Qt::Key_Space, Qt::NoModifier}},
                                                          {"menu key", {Qt::Key_Menu, Qt::NoModifier}},
                                                          {"Shift+F10", {Qt::Key_F10, Qt::ShiftModifier}}};
        for (const auto& k : keys) {
            for (const char* pointer : {"away", "leaves"})
                QTest::addRow("%s, pointer %s", qPrintable(k.first), pointer)
                    << k.second.first << k.second.second << QString(pointer);
        }
    }

    void menuFromTheKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, pointer);
        showRow({{"256", "12"}, {"258", "Radio Beispiel"}, {"290", 0}});
        auto* button = bar->findChild<customButton*>(QStringLiteral("menuBtn"));
        QVERIFY(button);
        const QPoint buttonCentre = button->mapTo(&host, button->rect().center());
        // Only the "leaves" rows put the pointer on the button; in the others it stays where
        // init() parked it.
        if (pointer == "leaves")
            QCursor::setPos(host.mapToGlobal(buttonCentre));
        // The key event is meant for a focused button, and the same button must get the focus back
        // after Esc.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QPointer<contextMenu> menu = openMenu();
        QVERIFY(menu);
        // Its grow ends where a menu the pointer opened closes when the pointer is not over it.
        QTRY_VERIFY_WITH_TIMEOUT(menu && !menu->isAnimating(), 10 * popupWnd::kAnimationMs);
        // The guarded pointer is tested first, because a menu that had closed itself would be null
        // here.
        QVERIFY(menu && !menu->isClosing());
        QVERIFY2(menu->geometry().contains(buttonCentre), "the menu opens at its button");
        const QList<Label*> entries = menu->entries();
        QCOMPARE(entries.size(), 5);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entries.first()));
        QVERIFY(entries.first()->hasFocusLook());
        // One data row is enough for the picture, so the other nine skip it. The grab is 240 high,
        // the height given to the bar.
        if (QTest::currentDataTag() == QByteArray("Return, pointer away")) {
            const QString shot = Screenshot::pathFor(QStringLiteral("menu at its button"));
            QVERIFY2(host.grab(QRect(0, 0, host.width(), 240)).save(shot, "PNG"), qPrintable(shot));
            qInfo("screenshot: %s", qPrintable(shot));
        }

        // Starts from the focused first entry. With five entries i runs from 1 to 5 and i % 5
        // gives 1, 2, 3, 4, 0, so the last Tab has to wrap round to the first entry.
        for (int i = 1; i <= entries.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entries.at(i % entries.size())));
        }

        if (pointer == "leaves") {
            PopupTest::pointerAway();
            // Sent by hand so the test does not depend on the platform delivering a leave event
            // for a moved pointer. sendEvent() delivers it at once and does not take ownership, so
            // an event on the stack will do.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(menu, &leave);
        }
        QVERIFY(menu && !menu->isClosing());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(entries.first()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(menu.isNull());
        // Both are checked: the button has the keyboard focus again, and it also displays it.
        QVERIFY(button->hasFocus());
        QVERIFY(button->showsFocus());
        if (QTest::currentDataTag() == QByteArray("Return, pointer away")) {
            const QString shot = Screenshot::pathFor(QStringLiteral("focus back on the menu button"));
            QVERIFY2(host.grab(QRect(0, 0, host.width(), 240)).save(shot, "PNG"), qPrintable(shot));
            qInfo("screenshot: %s", qPrintable(shot));
        }
    }

    void menuButtonAtTheCornerKeepsMenuInside()
    {
        showRow({{"256", "201"}, {"290", 1}});
        // Two pixels from the corner, (898, 498) in a 900 x 500 window. The menu would stick out
        // on both sides, so its expected corner is the window size minus the menu size.
        const QPoint pointer(host.width() - 2, host.height() - 2);
        QCursor::setPos(host.mapToGlobal(pointer));
        pressMenuButton();
        QPointer<contextMenu> menu = openMenu();
        QVERIFY(menu);
        const QSize size = menu->sizeHint();
        QTRY_COMPARE(menu->geometry(), QRect(QPoint(host.width() - size.width(), host.height() - size.height()), size));
    }

    // A podcast row still opens a menu, only an empty one. That differs from the next test, where
    // there is no current row and no menu may be created at all.
    void menuOfAPodcastHasNoEntries()
    {
        showRow({{"256", "3301"}, {"290", 5}});
        QCursor::setPos(host.mapToGlobal(QPoint(300, 150)));
        pressMenuButton();
        QVERIFY(openMenu());
        QVERIFY(openMenu()->entries().isEmpty());
    }

    void noRowNoMenu()
    {
        // The model is emptied and the bar gets an invalid index, so no row from an earlier test
        // is left to build a menu from.
        rows.replace({});
        bar->setIndex(QModelIndex());
        QCursor::setPos(host.mapToGlobal(QPoint(300, 150)));
        pressMenuButton();
        QVERIFY(!openMenu());
    }

    // Entries that stay in the program or open a page: the shell's calls, the store, the browser.
    void localActions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("urls");   // "portal 12": the portal's page of station 12
        QTest::addColumn<int>("recordingsLeft"); // of the one local recording 201

        const QVariantMap station{{"256", "12"}, {"290", 0}};
        const QStringList none;
        QTest::newRow("record") << 1 << station << QStringList{"close", "manualDialog 0"} << none << 1;
        QTest::newRow("station details") << 2 << station << QStringList{"close", "stationPane 0"} << none << 1;
        QTest::newRow("homepage") << 3 << station << QStringList{"close"} << QStringList{"portal 12"} << 1;
        QTest::newRow("own station's homepage")
            << 3 << QVariantMap{{"256", "-3"}, {"259", "https://meins.example.org/start"}, {"290", 0}}
            << QStringList{"close"} << QStringList{"https://meins.example.org/start"} << 1;
        QTest::newRow("own station's homepage, plain http")
            << 3 << QVariantMap{{"256", "-3"}, {"259", "http://meins.example.org/"}, {"290", 0}} << QStringList{"close"}
            << QStringList{"http://meins.example.org/"} << 1;
        // An own station's address is opened for http and https in the rows above. With a file or
        // script address, or none, the popups are still closed but no page is opened.
        QTest::newRow("own station's homepage, a file")
            << 3 << QVariantMap{{"256", "-3"}, {"259", "file:///etc/passwd"}, {"290", 0}} << QStringList{"close"}
            << none << 1;
        QTest::newRow("own station's homepage, script")
            << 3 << QVariantMap{{"256", "-3"}, {"259", "javascript:alert(1)"}, {"290", 0}} << QStringList{"close"}
            << none << 1;
        QTest::newRow("own station's homepage, empty")
            << 3 << QVariantMap{{"256", "-3"}, {"290", 0}} << QStringList{"close"} << none << 1;
        QTest::newRow("local recording details")
            << 5 << QVariantMap{{"256", "201"}, {"290", 1}} << QStringList{"close", "localPane 0"} << none << 1;
        QTest::newRow("Funkwolke recording details")
            << 5 << QVariantMap{{"256", "55"}, {"290", 2}} << QStringList{"close", "cloudPane 0"} << none << 1;
        // Code 5 belongs to recordings and is not in a station's menu; when it arrives with a
        // station row, the type decides and no pane opens. Code 10 is checked the same way below.
        QTest::newRow("details of a station row") << 5 << station << QStringList{"close"} << none << 1;
        QTest::newRow("delete local recording")
            << 10 << QVariantMap{{"256", "201"}, {"290", 1}} << QStringList{"close"} << none << 0;
        QTest::newRow("delete on a station row") << 10 << station << QStringList{"close"} << none << 1;
        // Codes without an action in this bar: they close the popups and change nothing else.
        for (int code : {6, 7, 8, 9, 11, 15, 21})
            QTest::addRow("code %d does nothing", code) << code << station << QStringList{"close"} << none << 1;
    }

    void localActions()
    {
        QFETCH(int, code);
        QFETCH(QVariantMap, roles);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, urls);
        QFETCH(int, recordingsLeft);
        // The recording is created afresh for each data row, since one row deletes it and the
        // others would leave id 201 behind for the next insert.
        TestSql::exec("delete from localRecordings");
        QVERIFY(TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) "
                              "values (201, 2, '20300601200000', '20300601210000', 'Fertig')"));
        const QModelIndex row = showRow(roles);

        // Called directly instead of through the menu, so codes can be tried on rows whose menu
        // does not offer them.
        bar->onContextMenuClicked(row, Item(code));
        QCOMPARE(shell.calls, calls);
        QStringList expected;
        for (const QString& u : urls)
            expected << (u.startsWith("portal ") ? WebActions::linkChannel(u.mid(7)) : u);
        QStringList seen;
        for (const QUrl& u : opened)
            seen << u.toString(QUrl::FullyEncoded);
        QCOMPARE(seen, expected);
        QCOMPARE(TestSql::count("localRecordings", "id = 201"), recordingsLeft);
        // Deleting a local recording is included here: it only touches the database and must not
        // reach the portal.
        QCOMPARE(sentRequests(), QList<QJsonObject>{});
    }

    // "Anhoeren" plays the station again at once: no splash, no stored station, no request.
    void listenPlaysTheStationAgain()
    {
        // A value that differs from the station played. If it still reads 4 at the end, listening
        // has not stored 4701 as the recent station.
        Database::SetDBSettings(QStringLiteral("recentChannel"), QStringLiteral("4"));
        const QModelIndex row = showRow({{"256", "4701"}, {"290", 0}});
        QSignalSpy plays(bar.data(), &playerWidget::playRequested);
        // Cleared after showRow(), so whatever setting the row may have recorded does not count as
        // a result of the menu entry.
        recorder->calls.clear();
        bar->onContextMenuClicked(row, contextMenu::LISTEN);
        QCOMPARE(shell.calls, QStringList{"close"});
        QCOMPARE(recorder->calls, QStringList{"station 4701"});
        QVERIFY(plays.isEmpty());
        QCOMPARE(Database::GetDBSettings(QStringLiteral("recentChannel")), QStringLiteral("4"));
        QCOMPARE(sentRequests(), QList<QJsonObject>{});
    }

    // The row went away while its menu was open (the list reloaded): the entry does nothing.
    void rowGoneWhileMenuOpen_data()
    {
        QTest::addColumn<int>("code");
        for (int code : {0, 1, 2, 3, 4, 5, 10})
            QTest::addRow("code %d", code) << code;
    }

    void rowGoneWhileMenuOpen()
    {
        QFETCH(int, code);
        // A persistent index turns invalid when its row is removed. A plain QModelIndex would keep
        // its old row and column and still look valid.
        const QPersistentModelIndex row = showRow({{"256", "12"}, {"290", 0}});
        rows.replace({});
        recorder->calls.clear();
        bar->onContextMenuClicked(row, Item(code));
        // The popups are closed even though the row is gone; only the entry's own action is
        // dropped.
        QCOMPARE(shell.calls, QStringList{"close"});
        QCOMPARE(recorder->calls, QStringList{});
        QVERIFY(opened.isEmpty());
        QVERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // A Funkwolke recording is removed on the server, started at once.
    void deleteFunkwolkeRecording()
    {
        const QModelIndex row = showRow({{"256", "55"}, {"290", 2}});
        bar->onContextMenuClicked(row, contextMenu::DELETE);
        // Waiting for the text first means the portal has answered before its request log is read.
        QTRY_COMPARE(feedbackText(), QStringLiteral("Aufnahme erfolgreich entfernt"));
        QCOMPARE(sentRequests(), (QList<QJsonObject>{{{"actionName", "removeRecording"}, {"id", "55"}}}));
        QCOMPARE(shell.calls, QStringList{"close"});
    }

    // The favourite toggle by the row's flag: the request, the popup's text, and the favourites
    // reload only after success. An own station is removed here, and nothing is sent.
    void favouriteToggle_data()
    {
        // "own" is a placeholder that the test replaces with the id of a station it has just
        // stored. A status of 0 is success; with 1 the expected calls lack "favorites", because
        // nothing may be reloaded after a refusal.
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("favourite");
        QTest::addColumn<int>("status"); // the portal's answer
        QTest::addColumn<QList<QJsonObject>>("sent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("add") << "12" << 0 << 0 << QList<QJsonObject>{{{"actionName", "addToFavoriten"}, {"id", "12"}}}
                             << "Der Sender wurde zu den Favoriten hinzugefuegt" << QStringList{"close", "favorites"};
        QTest::newRow("remove") << "4711" << 1 << 0
                                << QList<QJsonObject>{{{"actionName", "removeFromFavoriten"}, {"id", "4711"}}}
                                << "Der Sender wurde aus deinen Favoriten entfernt"
                                << QStringList{"close", "favorites"};
        QTest::newRow("add refused") << "12" << 0 << 1
                                     << QList<QJsonObject>{{{"actionName", "addToFavoriten"}, {"id", "12"}}}
                                     << "Fehler beim Hinzufuegen" << QStringList{"close"};
        QTest::newRow("remove refused") << "4711" << 1 << 1
                                        << QList<QJsonObject>{{{"actionName", "removeFromFavoriten"}, {"id", "4711"}}}
                                        << "Fehler beim Entfernen" << QStringList{"close"};
        // Nothing is sent, yet the text and the reload are the same as after a successful removal
        // on the server.
        QTest::newRow("own station") << "own" << 1 << 0 << QList<QJsonObject>{}
                                     << "Der Sender wurde aus deinen Favoriten entfernt"
                                     << QStringList{"close", "favorites"};
    }

    void favouriteToggle()
    {
        QFETCH(QString, id);
        QFETCH(int, favourite);
        QFETCH(int, status);
        QFETCH(QList<QJsonObject>, sent);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        // Leaves exactly one own station in the table, so the count at the end tells whether it
        // was removed.
        QVERIFY(TestSql::exec("delete from rdb_user_stations"));
        QVERIFY(Database::instance()->addUserStation("Meins", "https://example.org", "http://example.org/s", "Pop", 3));
        // The id of an own station is its database id with a minus sign: a stored id of 7 is shown
        // to the bar as "-7".
        const QString stationId =
            id == "own" ? QString::number(-TestSql::scalar("select max(id) from rdb_user_stations").toLongLong()) : id;
        if (status != 0) {
            // The refusal is set for both actions, so it applies whichever one the row's flag
            // leads to.
            for (const char* action : {"addToFavoriten", "removeFromFavoriten"})
                TestPortal::setReply(portal, action, QJsonObject{{"status", status}});
        }
        const QModelIndex row = showRow({{"256", stationId}, {"269", favourite}, {"290", 0}});

        bar->onContextMenuClicked(row, contextMenu::FAVORITE);
        QTRY_COMPARE(feedbackText(), text);
        QCOMPARE(sentRequests(), sent);
        // Polled because the reload of the favourites may follow the feedback text rather than
        // precede it.
        QTRY_COMPARE(shell.calls, calls);
        // Only the own station's row may empty the table; toggling a portal station must leave the
        // stored one alone.
        QCOMPARE(TestSql::count("rdb_user_stations"), id == "own" ? 0 : 1);
    }

    // Success sets the flag in the store's own detail model, where the bar's row lives once
    // the station's details have come.
    void favouriteFlagFollowsSuccess()
    {
        Database* db = Database::instance();
        // Connected before the details are requested, so the answer is caught even if it comes at
        // once.
        QSignalSpy details(db, &Database::stationDetailResp);
        Database::getStationDetails(QStringLiteral("4701"));
        QTRY_VERIFY(!details.isEmpty());
        // Kept as a persistent index, because the model may change while the request runs and the
        // flag is read through it afterwards.
        const QPersistentModelIndex station = details.last().at(0).toModelIndex();
        QVERIFY(station.isValid());
        // Starts from a known 0, so the toggle has to add the station, whatever flag came with the
        // details.
        db->setModelData(station, 0, R::FavoriteRole);
        bar->setIndex(station);

        bar->onContextMenuClicked(station, contextMenu::FAVORITE);
        QTRY_COMPARE(feedbackText(), QStringLiteral("Der Sender wurde zu den Favoriten hinzugefuegt"));
        // The flag may be set a little after the text appears, so it is polled as well.
        QTRY_COMPARE(station.data(R::FavoriteRole).toInt(), 1);
        // The same row now offers removal. value(1) returns an empty string for a list that is too
        // short, so the comparison fails instead of the program stopping as it could with at(1).
        QCOMPARE(describe(playerWidget::menuEntries(station)).value(1), QStringLiteral("Favoriten- 4"));
    }
};

HALVANA_TEST_MAIN_GUI(tst_playerBarMenu)
#include "tst_playerBarMenu.moc"
