#include "DetailPaneFixture.h"

#include "kit/FocusFrame.h"
#include "kit/animPicture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "views/AbstractListView.h"
#include "views/ChannelDelegate.h"
#include "views/masterDetails.h"

#include <QAccessible>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>

using R = kalvoroDataModel;

namespace {
// The station menu's entries, top to bottom.
const QStringList kStationEntries{"Anhoeren", "Favoriten+", "Details", "Aufnehmen", "Homepage"};

// The window's real menus and panes over a recording shell.
class RealPopupsShell : public PaneShell
{
public:
    PopupFactory real;
    PopupFactory* popups() override { return &real; }
};

template <typename T>
QPointer<T> openPopup()
{
    for (QWidget* w : PopupRegistry::instance()->popups())
        if (auto* popup = qobject_cast<T*>(w))
            if (!popup->isClosing())
                return popup;
    return nullptr;
}

QWidget* focused()
{
    return QApplication::focusWidget();
}

// A key as the keyboard gives it: to whatever has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = focused();
    QVERIFY2(target, "nothing has the focus");
    QTest::keyClick(target, key, modifiers);
}

// Whether the focus lies inside the popup (the popup itself included).
bool holdsFocus(QWidget* popup)
{
    QWidget* f = focused();
    return popup && f && (f == popup || popup->isAncestorOf(f));
}

// An entry drawn as chosen: the hover icon, and the select colour (the pointer's hover) or that
// colour made readable on the theme's face (the keys' focus).
bool drawnChosen(Label* entry)
{
    const QColor colour = entry->currentColor();
    return (colour == schriftSelect || colour == FocusFrame::textColour(schriftSelect)) && entry->hoverPicture()
           && entry->hoverPicture()->isVisible();
}

QString nameOf(QWidget* w)
{
    QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}
}

// Row menus and detail panes from the keyboard alone: opened by a key or a click, they take the
// focus; arrows and Tab go through their entries, Return and Space choose, Esc closes and the
// list's tile has the focus again.
class tst_popupKeys : public QObject
{
    Q_OBJECT

    PaneFixture f;
    RealPopupsShell shell;
    QWidget* page = nullptr;
    AbstractListView* view = nullptr;
    RoleRows rows;

    QModelIndex tile() const { return rows.index(1, 0); }

    // Opens the second tile's menu the way a user does; the list has the keyboard before.
    contextMenu* openMenu(const QString& how)
    {
        view->setCurrentIndex(tile());
        view->setFocus(Qt::OtherFocusReason);
        if (!QTest::qWaitFor([this] { return view->hasFocus(); }))
            return nullptr;
        if (how == "shift F10") {
            QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        } else if (how == "menu key") {
            QTest::keyClick(view, Qt::Key_Menu);
        } else {
            // The right button on the tile: the menu opens under the pointer, which stays over it.
            const QPoint at = view->visualRect(tile()).center();
            QCursor::setPos(view->viewport()->mapToGlobal(at));
            QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
        }
        QPointer<contextMenu> menu;
        if (!QTest::qWaitFor(
                [&] {
                    menu = openPopup<contextMenu>();
                    return menu && !menu->isAnimating() && menu->contentWidget()->isVisible();
                },
                PaneTest::kPaneMs))
            return nullptr;
        return menu;
    }

    Label* entry(contextMenu* menu, const QString& caption)
    {
        for (Label* e : menu->entries())
            if (e->text() == caption)
                return e;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.setUp());
        shell.host = &f.host;
        ShellHooks::install(&shell);
        QJsonObject station{
            {"status", 0},      {"id", 13},      {"name", "Radio Dreizehn"}, {"genre", "Rock"}, {"rating_count", 4},
            {"rating_sum", 15}, {"favorite", 0}, {"description", "Musik"}};
        TestPortal::setReply(f.portal, "getStationDetailRaw", station);

        page = new QWidget(&f.host);
        page->setGeometry(20, 20, 560, 420);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new AbstractListView(page);
        layout->addWidget(view);
        rows.replace({ViewTest::row({{R::IdRole, "12"}, {R::NameRole, "Radio Zwölf"}, {R::ItemTypeRole, 0}}),
                      ViewTest::row({{R::IdRole, "13"}, {R::NameRole, "Radio Dreizehn"}, {R::ItemTypeRole, 0}})});
        view->setModel(&rows);
        view->setItemDelegate(new ChannelDelegate(view));
        view->setGridSize(QSize(180, 180));
        page->show();
        QVERIFY(QTest::qWaitForWindowActive(&f.host));
    }

    void cleanupTestCase()
    {
        delete page;
        f.tearDown();
    }

    void init() { PopupTest::pointerAway(); }

    void cleanup() { QVERIFY(PaneFixture::closeAll()); }

    // Through a menu to the station's pane and back, without the pointer after the menu opened.
    void menuToPaneAndBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("choose");
        QTest::newRow("Shift+F10, Down, Return") << "shift F10" << int(Qt::Key_Down) << 2 << int(Qt::Key_Return);
        QTest::newRow("menu key, Up round the end, Space") << "menu key" << int(Qt::Key_Up) << 3 << int(Qt::Key_Space);
        QTest::newRow("click, Down, Space") << "click" << int(Qt::Key_Down) << 2 << int(Qt::Key_Space);
        QTest::newRow("click, Tab, Return") << "click" << int(Qt::Key_Tab) << 2 << int(Qt::Key_Return);
    }

    void menuToPaneAndBack()
    {
        QFETCH(QString, how);
        QFETCH(int, key);
        QFETCH(int, steps);
        QFETCH(int, choose);
        QPointer<contextMenu> menu = openMenu(how);
        QVERIFY(menu);
        QCOMPARE(QModelIndex(menu->index()), tile());
        QTRY_VERIFY(holdsFocus(menu));
        Label* first = menu->entries().at(0);
        // Opened without the pointer its first entry has the focus; by a click the entry under the
        // pointer (the menu opens with its first entry there), drawn only as the hover draws it.
        QCOMPARE(focused(), static_cast<QWidget*>(first));
        QVERIFY(drawnChosen(first));
        for (Label* e : menu->entries())
            if (e != first)
                QVERIFY2(!drawnChosen(e), qPrintable(e->text()));

        for (int i = 0; i < steps; ++i)
            press(Qt::Key(key));
        Label* details = entry(menu, "Details");
        QVERIFY(details);
        QCOMPARE(focused(), static_cast<QWidget*>(details));
        // Drawn as the pointer's hover draws it, and the one entry so drawn.
        QVERIFY(drawnChosen(details));
        for (Label* e : menu->entries())
            if (e != details)
                QVERIFY2(!drawnChosen(e), qPrintable(e->text()));
        // A screen reader following the focus reads the entry.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(details);
        QVERIFY(iface);
        QVERIFY(iface->state().focused);
        QCOMPARE(iface->role(), QAccessible::MenuItem);
        QCOMPARE(iface->text(QAccessible::Name), QString("Details"));
        QCOMPARE(view->currentIndex(), tile());
        if (QTest::currentDataTag() == QByteArray("Shift+F10, Down, Return")) {
            const QString shot = Screenshot::pathFor(QStringLiteral("focused entry"));
            QVERIFY2(f.host.grab().save(shot, "PNG"), qPrintable(shot));
            qInfo("screenshot: %s", qPrintable(shot));
        }

        press(Qt::Key(choose));
        QPointer<masterDetails> pane;
        QTRY_VERIFY_WITH_TIMEOUT((pane = openPopup<masterDetails>()), PaneTest::kPaneMs);
        QVERIFY(PaneTest::waitOpen(pane));
        QTRY_VERIFY(menu.isNull());
        QCOMPARE(pane->paneIndex().data(R::IdRole).toString(), QString("13"));
        QTRY_VERIFY(holdsFocus(pane));

        // Tab goes through the buttons first, top to bottom, and round the pane without leaving it
        // (its close button and its text's scrolling area on the way); Shift+Tab goes back.
        QList<QWidget*> visited;
        for (int i = 0; i < 20 && (visited.size() < 2 || visited.last() != visited.first()); ++i) {
            press(Qt::Key_Tab);
            QVERIFY2(holdsFocus(pane) && focused() != pane, qPrintable(nameOf(focused())));
            visited << focused();
        }
        QCOMPARE(visited.last(), visited.first());
        const QList<Label*> buttons = pane->functionButtons();
        QVERIFY(!buttons.isEmpty());
        for (int i = 0; i < buttons.size(); ++i)
            QCOMPARE(visited.at(i), static_cast<QWidget*>(buttons.at(i)));
        QVERIFY(visited.contains(pane->closeButton()));
        QVERIFY(drawnChosen(buttons.first()));
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focused(), visited.at(visited.size() - 2));
        QVERIFY(!drawnChosen(buttons.first()));

        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(pane.isNull(), PaneTest::kPaneMs);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex(), tile());
    }

    // Esc closes a menu however it was opened, and the tile it belongs to has the keyboard again.
    void escapeGivesTheFocusBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Shift+F10") << "shift F10";
        QTest::newRow("menu key") << "menu key";
        QTest::newRow("click") << "click";
    }

    void escapeGivesTheFocusBack()
    {
        QFETCH(QString, how);
        QPointer<contextMenu> menu = openMenu(how);
        QVERIFY(menu);
        QTRY_VERIFY(holdsFocus(menu));
        // The arrows are the menu's now: the list's current tile stays.
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(view->currentIndex(), tile());
        QVERIFY(holdsFocus(menu));
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(menu.isNull(), PaneTest::kPaneMs);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex(), tile());
        QVERIFY(PopupRegistry::instance()->popups().isEmpty());
    }
};

HALVANA_TEST_MAIN_GUI(tst_popupKeys)
#include "tst_popupKeys.moc"
