/*
 * Checks how AbstractListView turns clicks, keys, the wheel, focus and hovering into actions, and
 * what it shows when empty. A FakeShell and a Panel are installed once for the whole run, and the
 * view reaches them through ShellHooks and FilterSource. Before each test function and data row,
 * init() empties the shell's log and resets the panel. Many tests build a Fixture, whose view
 * writes its clicked signals into that same log, send events to it and compare the log as a whole,
 * so a surplus or misplaced call fails like a missing one.
 */
#include "ViewTestUtil.h"

#include "../models/FilterTestUtil.h"
#include "models/BroadcastMyFilterModel.h"
#include "support/AccessibleTree.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"
#include "views/BroadcastDelegate.h"
#include "views/ChannelDelegate.h"
#include "views/WishlistDelegate.h"
#include "views/cloudrecordingDelegate.h"
#include "views/localrecordingDelegate.h"
#include "views/podcastDelegate.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using R = kalvoroDataModel;
using ViewTest::row;

namespace {
// Makes the delegate for a row kind, by the names that RecordingFactory::kindName() writes; parent
// owns it. The delegate is what turns the same rows into a station list or a wish list for the
// view. An unknown name gives null.
AbstractViewDelegate* makeDelegate(const QString& kind, QObject* parent)
{
    if (kind == "station")
        return new ChannelDelegate(parent);
    if (kind == "wishlist")
        return new WishlistDelegate(parent);
    if (kind == "cloud")
        return new cloudrecordingDelegate(parent);
    if (kind == "local")
        return new localrecordingDelegate(parent);
    if (kind == "broadcast")
        return new BroadcastDelegate(parent);
    if (kind == "podcast")
        return new podcastDelegate(parent);
    return nullptr;
}

// What the panel would show: a filter source with a chosen filter model and group.
class Panel : public FilterSource
{
public:
    // A QPointer, since the filter models are locals of the tests: once such a model is gone,
    // currentFilterModel() answers null instead of a dangling pointer.
    QPointer<QAbstractItemModel> model;
    int group = 0;
    QString keyword() const override { return QString(); }
    QList<FilterItem*> selectedFilterItems() const override { return {}; }
    int currentGroup() const override { return group; }
    QAbstractItemModel* currentFilterModel() const override { return model.data(); }
};
}

// One shell and one panel serve all the tests here, so a test that changes them relies on init()
// to undo it for the next one. Slots ending in _data fill the table for the slot named like them
// without that ending.
class tst_abstractListView : public QObject
{
    Q_OBJECT

    FakeShell m_shell;
    Panel m_panel;

    // A shown view of 180 x 180 tiles over rows with the delegate of kind.
    struct Fixture
    {
        // Declared above view, so the view is destroyed first and does not outlive its model.
        RoleRows model;
        AbstractListView view;
        AbstractViewDelegate* delegate = nullptr;
        QStringList* calls = nullptr;

        // log must outlive the fixture, as the lambda below keeps the pointer. The clicked signal
        // goes to the same list as the shell's calls, so plain clicks and window calls can be
        // compared in one sequence.
        Fixture(const QString& kind, QVector<QHash<int, QVariant>> rows, QStringList* log)
            : model(std::move(rows))
            , calls(log)
        {
            view.setModel(&model);
            delegate = makeDelegate(kind, &view);
            view.setItemDelegate(delegate);
            // Tiles of 180 px in a 420 px wide view give at most two columns (3 x 180 = 540),
            // which makes a list of 40 rows long enough for the scrolling tests.
            view.setGridSize(QSize(180, 180));
            view.resize(420, 420);
            view.show();
            QObject::connect(&view, &QAbstractItemView::clicked, &view,
                             [log](const QModelIndex& i) { *log << QStringLiteral("clicked %1").arg(i.row()); });
        }
        QPoint tileCentre(int r) const { return view.visualRect(model.index(r, 0)).center(); }
        QPoint menuSpot(int r) const
        {
            // menuRect is relative to the tile's top left corner, so it is moved there first.
            return view.visualRect(model.index(r, 0)).topLeft() + delegate->menuRect.center();
        }
    };

private slots:
    void initTestCase()
    {
        // Comes first: it makes the store fresh, and the row inserted below has to land in that
        // store. The row with id 77 is the recording that the data row "broadcast local and
        // server" expects to open as "localPane id 77".
        ViewTest::setUpWindowLayer();
        ShellHooks::install(&m_shell);
        FilterSource::install(&m_panel);
        TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) "
                      "values (77, 0, '20300101100000', '20300101110000', 'Geplant')");
    }

    void cleanupTestCase()
    {
        // Both are members of this object, so the global hooks must let go of them before it is
        // destroyed.
        FilterSource::install(nullptr);
        ShellHooks::install(nullptr);
    }

    void init()
    {
        m_shell.calls.clear();
        m_panel.model = nullptr;
        m_panel.group = 0;
    }

    // What one click leads to. A station's tile gives just the clicked signal and a wish list
    // navigates. Where a pane opens, the open popups are closed first, so "close" has to stand
    // before the pane's line. The menu spot and a right click open the menu without a "close".
    void clickActsByRowKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariantMap>("roles"); // role number -> value
        QTest::addColumn<QString>("where");     // tile, menu, right
        QTest::addColumn<QStringList>("calls");

        const QVariantMap none;
        QTest::newRow("station plays") << "station" << none << "tile" << QStringList{"clicked 0"};
        QTest::newRow("station menu spot") << "station" << none << "menu" << QStringList{"menu station 0"};
        QTest::newRow("station right click") << "station" << none << "right" << QStringList{"menu station 0"};
        QTest::newRow("wishlist jumps") << "wishlist" << none << "tile" << QStringList{"navigate 18 19"};
        QTest::newRow("wishlist right click") << "wishlist" << none << "right" << QStringList{"menu wishlist 0"};
        QTest::newRow("cloud pane") << "cloud" << none << "tile" << QStringList{"close", "cloudPane 0"};
        QTest::newRow("cloud menu") << "cloud" << none << "menu" << QStringList{"menu cloud 0"};
        // For local recordings the value under role 275 decides: with 2 and -3 the click goes out
        // as clicked, with 0 and 1 the details pane opens.
        QTest::newRow("local finished plays")
            << "local" << QVariantMap{{"275", 2}} << "tile" << QStringList{"clicked 0"};
        QTest::newRow("local failed plays")
            << "local" << QVariantMap{{"275", -3}} << "tile" << QStringList{"clicked 0"};
        QTest::newRow("local planned pane")
            << "local" << QVariantMap{{"275", 0}} << "tile" << QStringList{"close", "localPane 0"};
        QTest::newRow("local running pane")
            << "local" << QVariantMap{{"275", 1}} << "tile" << QStringList{"close", "localPane 0"};
        QTest::newRow("local right click")
            << "local" << QVariantMap{{"275", 2}} << "right" << QStringList{"menu local 0"};
        // With values under both roles 296 and 297 the local recording wins. The line reads "id
        // 77" and not a row number because the index handed to the factory belongs to another
        // model than RoleRows.
        QTest::newRow("broadcast local and server") << "broadcast" << QVariantMap{{"296", "77"}, {"297", "55"}}
                                                    << "tile" << QStringList{"close", "localPane id 77"};
        QTest::newRow("broadcast server only")
            << "broadcast" << QVariantMap{{"297", "55"}} << "tile" << QStringList{"close", "cloudPane id 55"};
        QTest::newRow("broadcast plain") << "broadcast" << none << "tile" << QStringList{"close", "broadcastPane 0"};
        QTest::newRow("broadcast menu") << "broadcast" << QVariantMap{{"296", "77"}} << "menu"
                                        << QStringList{"menu broadcast 0"};
        QTest::newRow("podcast pane") << "podcast" << none << "tile" << QStringList{"close", "podcastPane 0"};
        QTest::newRow("podcast right click") << "podcast" << none << "right" << QStringList{"menu podcast 0"};
    }

    void clickActsByRowKind()
    {
        QFETCH(QString, kind);
        QFETCH(QVariantMap, roles);
        QFETCH(QString, where);
        QFETCH(QStringList, calls);

        QHash<int, QVariant> r = row({{R::IdRole, 610}, {Qt::DisplayRole, "Zeile"}});
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            r.insert(it.key().toInt(), it.value());
        Fixture f(kind, {r, row({{R::IdRole, 611}})}, &m_shell.calls);
        const QPoint at = where == "menu" ? f.menuSpot(0) : f.tileCentre(0);
        ViewTest::moveTo(f.view.viewport(), at);
        QTest::mouseClick(f.view.viewport(), where == "right" ? Qt::RightButton : Qt::LeftButton, {}, at);
        QCOMPARE(m_shell.calls, calls);
    }

    // Without a delegate set, the view has Qt's default one, and then neither button may lead to a
    // call or even to the clicked signal, which is spied on directly because no Fixture logs it
    // here.
    void otherDelegateIgnoresClicks()
    {
        RoleRows model({row({{R::IdRole, 1}})});
        AbstractListView view;
        view.setModel(&model);
        view.setGridSize(QSize(180, 180));
        view.resize(400, 400);
        view.show();
        QSignalSpy clicked(&view, &QAbstractItemView::clicked);
        const QPoint at = view.visualRect(model.index(0, 0)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(m_shell.calls.isEmpty());
    }

    // A double click must act like a single one: first press, release, double-click and last
    // release together leave one "clicked 1".
    void doubleClickAndReturnActOnce()
    {
        Fixture f("station", {row({{R::IdRole, 1}}), row({{R::IdRole, 2}})}, &m_shell.calls);
        const QPoint at = f.tileCentre(1);
        ViewTest::moveTo(f.view.viewport(), at);
        QTest::mousePress(f.view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(f.view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_shell.calls, QStringList{"clicked 1"});

        m_shell.calls.clear();
        // The current tile now differs from the one under the pointer, and the keys act on the
        // current one. Two keys are pressed, so two entries are due.
        f.view.setCurrentIndex(f.model.index(0, 0));
        QTest::keyClick(&f.view, Qt::Key_Return);
        QTest::keyClick(&f.view, Qt::Key_Enter);
        QCOMPARE(m_shell.calls, (QStringList{"clicked 0", "clicked 0"}));
    }

    // Return depends on where the pointer is: over the menu spot it opens the menu, elsewhere on
    // the tile it acts as a click. Moving over the spot also has to make the tile current.
    void returnOnHoveredMenuSpotOpensMenu()
    {
        Fixture f("broadcast", {row({{R::IdRole, "5"}})}, &m_shell.calls);
        ViewTest::moveTo(f.view.viewport(), f.menuSpot(0));
        QCOMPARE(f.delegate->hoverIndex, f.model.index(0, 0));
        QCOMPARE(f.view.currentIndex(), f.model.index(0, 0));
        QTest::keyClick(&f.view, Qt::Key_Return);
        QCOMPARE(m_shell.calls, QStringList{"menu broadcast 0"});

        // Off the spot the hover ends and Return acts as a click.
        m_shell.calls.clear();
        ViewTest::moveTo(f.view.viewport(), f.tileCentre(0));
        QVERIFY(!f.delegate->hoverIndex.isValid());
        QTest::keyClick(&f.view, Qt::Key_Return);
        QCOMPARE(m_shell.calls, (QStringList{"close", "broadcastPane 0"}));
    }

    // The context-menu key and Shift+F10 (and the keyboard's menu request, as X sends it beside
    // the key) open the current tile's menu; nothing else does, nor anything in edit mode or
    // without a current tile.
    void keysOpenTheCurrentTilesMenu_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key"); // 0: a context-menu event
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("reason"); // of the context-menu event
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<int>("current"); // -1: none
        QTest::addColumn<QStringList>("calls");

        // The columns are declared as int and Qt Test requires the streamed type to match, so the
        // enum values are converted.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        QTest::newRow("menu key") << "station" << int(Qt::Key_Menu) << none << "" << false << 1
                                  << QStringList{"menu station 1"};
        QTest::newRow("shift F10") << "station" << int(Qt::Key_F10) << shift << "" << false << 1
                                   << QStringList{"menu station 1"};
        QTest::newRow("menu key, podcast")
            << "podcast" << int(Qt::Key_Menu) << none << "" << false << 0 << QStringList{"menu podcast 0"};
        QTest::newRow("shift F10, broadcast")
            << "broadcast" << int(Qt::Key_F10) << shift << "" << false << 1 << QStringList{"menu broadcast 1"};
        QTest::newRow("shift F10, local recording")
            << "local" << int(Qt::Key_F10) << shift << "" << false << 1 << QStringList{"menu local 1"};
        QTest::newRow("keyboard's menu request")
            << "wishlist" << 0 << none << "keyboard" << false << 1 << QStringList{"menu wishlist 1"};
        // A right click opens the menu by its mouse events already (see clickActsByRowKind), so
        // answering the pointer's request as well would open it twice.
        QTest::newRow("pointer's menu request") << "station" << 0 << none << "mouse" << false << 1 << QStringList();
        QTest::newRow("F10 alone") << "station" << int(Qt::Key_F10) << none << "" << false << 1 << QStringList();
        QTest::newRow("ctrl shift F10") << "station" << int(Qt::Key_F10) << int(Qt::ShiftModifier | Qt::ControlModifier)
                                        << "" << false << 1 << QStringList();
        QTest::newRow("menu key in edit mode")
            << "station" << int(Qt::Key_Menu) << none << "" << true << 1 << QStringList();
        QTest::newRow("menu request in edit mode")
            << "station" << 0 << none << "keyboard" << true << 1 << QStringList();
        QTest::newRow("menu key without a current tile")
            << "station" << int(Qt::Key_Menu) << none << "" << false << -1 << QStringList();
    }

    void keysOpenTheCurrentTilesMenu()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, reason);
        QFETCH(bool, editMode);
        QFETCH(int, current);
        QFETCH(QStringList, calls);

        Fixture f(kind, {row({{R::IdRole, "1"}}), row({{R::IdRole, "2"}})}, &m_shell.calls);
        if (current >= 0)
            f.view.setCurrentIndex(f.model.index(current, 0));
        f.view.setEditMode(editMode);
        m_shell.calls.clear();
        if (key) {
            QTest::keyClick(&f.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            QContextMenuEvent request(reason == "keyboard" ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                                      f.tileCentre(1), f.view.viewport()->mapToGlobal(f.tileCentre(1)));
            QApplication::sendEvent(&f.view, &request);
        }
        QCOMPARE(m_shell.calls, calls);
    }

    // Screen readers see only the view's cells: the current tile's menu spot is a button beside the
    // view, over the drawn spot, named after the tile, that opens the tile's menu when pressed. It
    // follows the current tile (the pointer's too) and goes while the spot is not shown whole.
    void menuControlFollowsTheCurrentTile()
    {
        QWidget host;
        host.resize(460, 460);
        auto* layout = new QVBoxLayout(&host);
        // The margins move the viewport away from host's origin, by different amounts across and
        // down, so a control placed without mapping the coordinates would miss.
        layout->setContentsMargins(20, 30, 20, 10);
        auto* view = new AbstractListView;
        layout->addWidget(view);
        RoleRows model;
        // With at most two columns, 40 tiles need at least 20 rows, 20 x 180 = 3600 px, far more
        // than the view's height; the scrolling part below depends on it.
        for (int i = 0; i < 40; ++i)
            model.cells << row({{R::IdRole, i + 1}, {Qt::DisplayRole, QStringLiteral("Sender %1").arg(i)}});
        view->setModel(&model);
        view->setItemDelegate(new ChannelDelegate(view));
        view->setGridSize(QSize(180, 180));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        auto* control = host.findChild<QAbstractButton*>("tileMenuButton");
        QVERIFY(control);
        // The control is a child of host and not of the view, so its geometry is in host's
        // coordinates.
        QCOMPARE(control->parentWidget(), &host);
        // Shown, the list took the focus and with it its first tile.
        QCOMPARE(control->isVisible(), view->currentIndex().isValid());
        // Where the drawn spot of row r lies in host: the tile-relative rectangle, moved to the
        // tile in the viewport, then mapped to host. It is worked out anew at each call, so it
        // follows scrolling. The cast gives null once the view has another kind of delegate, so
        // call this before the delegate is exchanged at the end.
        const auto placeOf = [&](int r) {
            const QRect spot = qobject_cast<AbstractViewDelegate*>(view->itemDelegate())
                                   ->menuRect.translated(view->visualRect(model.index(r, 0)).topLeft());
            return QRect(view->viewport()->mapTo(&host, spot.topLeft()), spot.size());
        };

        view->setCurrentIndex(model.index(1, 0));
        QVERIFY(control->isVisible());
        // An empty rectangle could let the comparison below hold for a control without size.
        QVERIFY(!placeOf(1).isEmpty());
        QCOMPARE(control->geometry(), placeOf(1));
        QCOMPARE(control->accessibleName(), QString("Menü: Sender 1"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QVERIFY(!iface->state().invisible);
        QVERIFY(AccessibleTree::nodes(&host).contains(AccessibleTree::Node(QAccessible::Button, "Menü: Sender 1")));
        QVERIFY(iface->actionInterface());
        QCOMPARE(iface->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Polled, as the click may follow only after doAction() has returned.
        QTRY_COMPARE(m_shell.calls, QStringList{"menu station 1"});

        // It takes the tile's new name, and leaves the pointer to the drawn spot.
        model.setData(model.index(1, 0), QStringLiteral("Neu"), Qt::DisplayRole);
        QCOMPARE(control->accessibleName(), QString("Menü: Neu"));
        QVERIFY(control->testAttribute(Qt::WA_TransparentForMouseEvents));
        ViewTest::moveTo(view->viewport(), view->visualRect(model.index(0, 0)).center());
        QCOMPARE(view->currentIndex().row(), 0);
        QCOMPARE(control->geometry(), placeOf(0));
        QCOMPARE(control->accessibleName(), QString("Menü: Sender 0"));

        view->setEditMode(true);
        QVERIFY(!control->isVisible());
        view->setEditMode(false);
        QVERIFY(control->isVisible());

        // Scrolled away the spot goes; scrolled back it comes at its new place.
        QScrollBar* bar = view->verticalScrollBar();
        // The scroll range is set when the view lays out its items, which may come later, so wait
        // for it before using the maximum.
        QTRY_VERIFY(bar->maximum() > 1000);
        bar->setValue(bar->maximum());
        QVERIFY(!control->isVisible());
        // The current tile is still row 0, now out of view. A new name for it must not bring the
        // control back.
        model.setData(model.index(0, 0), QStringLiteral("Hinter dem Rand"), Qt::DisplayRole);
        QVERIFY(!control->isVisible());
        view->setCurrentIndex(model.index(39, 0));
        QVERIFY(control->isVisible());
        QCOMPARE(control->geometry(), placeOf(39));

        // A hidden list has no control; a list of another delegate has no menu.
        view->hide();
        QVERIFY(!control->isVisible());
        view->show();
        QVERIFY(control->isVisible());
        // The new delegate is no AbstractViewDelegate and has no menuRect, so neither the control
        // nor the menu key has something to open.
        view->setItemDelegate(new QStyledItemDelegate(view));
        QTRY_VERIFY(!control->isVisible());
        m_shell.calls.clear();
        QTest::keyClick(view, Qt::Key_Menu);
        QVERIFY(m_shell.calls.isEmpty());
    }

    void editModeOnlySelects()
    {
        Fixture f("station", {row({{R::IdRole, 1}}), row({{R::IdRole, 2}}), row({{R::IdRole, 3}})}, &m_shell.calls);
        f.view.setCurrentIndex(f.model.index(0, 0));
        f.view.setEditMode(true);
        QCOMPARE(f.view.selectionMode(), QAbstractItemView::MultiSelection);
        for (int r : {1, 2}) {
            // Outside edit mode a click on this spot opens the menu; here it has to select the
            // tile like a click elsewhere.
            ViewTest::moveTo(f.view.viewport(), f.menuSpot(r));
            QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.menuSpot(r));
        }
        QTest::keyClick(&f.view, Qt::Key_Return);
        // The base's own clicked still goes out (the content area ignores it in edit mode).
        QCOMPARE(m_shell.calls.filter(QRegularExpression("^(?!clicked)")), QStringList());
        QCOMPARE(f.view.selectionModel()->selectedIndexes().size(), 2);
        // Hovering does not move the current tile in edit mode.
        QCOMPARE(f.view.currentIndex().row(), 2);
        emit f.view.entered(f.model.index(0, 0));
        QCOMPARE(f.view.currentIndex().row(), 2);

        // Leaving edit mode drops the selection and lets hovering move the current tile again.
        f.view.setEditMode(false);
        QCOMPARE(f.view.selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(f.view.selectionModel()->selectedIndexes().isEmpty());
        emit f.view.entered(f.model.index(0, 0));
        QCOMPARE(f.view.currentIndex().row(), 0);
    }

    // One notch is an angle of 120 and moves the bar by 120; a negative angle scrolls down. The
    // larger part of the angle counts: (120, -30) at 300 goes up to 300 - 120 = 180, while the
    // vertical part would have led down to 330 or so. At either end the bar stays put.
    void wheelScrollsByNotches_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("expected"); // -1: the maximum
        QTest::newRow("one notch down") << 0 << QPoint(0, -120) << 120;
        QTest::newRow("two notches down") << 0 << QPoint(0, -240) << 240;
        QTest::newRow("up at the top") << 0 << QPoint(0, 120) << 0;
        QTest::newRow("one notch up") << 300 << QPoint(0, 120) << 180;
        QTest::newRow("horizontal dominates") << 300 << QPoint(120, -30) << 180;
        QTest::newRow("down at the bottom") << -1 << QPoint(0, -120) << -1;
    }

    void wheelScrollsByNotches()
    {
        QFETCH(int, start);
        QFETCH(QPoint, angle);
        QFETCH(int, expected);
        QVector<QHash<int, QVariant>> rows;
        for (int i = 1; i <= 40; ++i)
            rows << row({{R::IdRole, i}});
        Fixture f("station", rows, &m_shell.calls);
        QScrollBar* bar = f.view.verticalScrollBar();
        // setValue() clamps to the range, so a start of 300 needs the range to be laid out first.
        QTRY_VERIFY(bar->maximum() > 1000);
        QVERIFY(bar->isEnabled());
        bar->setValue(start < 0 ? bar->maximum() : start);
        const QPointF at(f.tileCentre(0));
        QWheelEvent wheel(at, f.view.viewport()->mapToGlobal(at.toPoint()), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // The pointer rests on a tile: scrolling moves other tiles under it.
        QCursor::setPos(f.view.viewport()->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(f.view.viewport(), &wheel);
        QCOMPARE(bar->value(), expected < 0 ? bar->maximum() : expected);
    }

    // While the list fits, the bar has no range and is disabled. It has to follow the model in
    // both directions: off with 1 row, on with 40, off again with 1.
    void scrollBarOffWhileListFits()
    {
        Fixture f("station", {row({{R::IdRole, 1}})}, &m_shell.calls);
        QScrollBar* bar = f.view.verticalScrollBar();
        QCOMPARE(bar->minimum(), bar->maximum());
        QVERIFY(!bar->isEnabled());
        QVector<QHash<int, QVariant>> rows;
        for (int i = 1; i <= 40; ++i)
            rows << row({{R::IdRole, i}});
        f.model.replace(rows);
        QTRY_VERIFY(bar->isEnabled());
        f.model.replace({row({{R::IdRole, 1}})});
        QTRY_VERIFY(!bar->isEnabled());
    }

    // Rows or pending requests give no text, even with a filter set. An empty list without a
    // filter is reported as empty, for groups 1 and 2 alike. With a filter the text is "Keine
    // Treffer" for groups 1, 5 and 21 and stays blank for 2, 3, 4 and 6.
    void emptyTexts_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("text");
        QTest::newRow("rows") << 1 << 0 << true << 1 << "";
        QTest::newRow("empty") << 0 << 0 << false << 1 << "Deine Liste ist leer.";
        QTest::newRow("pending") << 0 << 1 << false << 1 << "";
        QTest::newRow("pending filtered") << 0 << 1 << true << 1 << "";
        QTest::newRow("filtered search") << 0 << 0 << true << 1 << "Keine Treffer";
        QTest::newRow("filtered favourites") << 0 << 0 << true << 2 << "";
        QTest::newRow("filtered top") << 0 << 0 << true << 3 << "";
        QTest::newRow("filtered recent") << 0 << 0 << true << 4 << "";
        QTest::newRow("filtered 5") << 0 << 0 << true << 5 << "Keine Treffer";
        QTest::newRow("filtered near by") << 0 << 0 << true << 6 << "";
        QTest::newRow("filtered broadcasts") << 0 << 0 << true << 21 << "Keine Treffer";
        QTest::newRow("unfiltered favourites") << 0 << 0 << false << 2 << "Deine Liste ist leer.";
    }

    void emptyTexts()
    {
        QFETCH(int, rows);
        QFETCH(int, pending);
        QFETCH(bool, filtered);
        QFETCH(int, group);
        QFETCH(QString, text);
        RoleRows model;
        for (int i = 0; i < rows; ++i)
            model.cells << row({{R::IdRole, i + 1}});
        model.pendingRequests = pending;
        model.filtered = filtered;
        m_panel.group = group;
        // The view is not shown and has no delegate: emptyText() has to answer from the model and
        // the panel's group.
        AbstractListView view;
        view.setModel(&model);
        QCOMPARE(view.emptyText(), text);
    }

    void emptyTextIsPaintedWithoutModel()
    {
        AbstractListView view;
        view.resize(300, 200);
        QCOMPARE(view.emptyText(), QString("Deine Liste ist leer."));
        QImage shot = view.grab().toImage();
        bool inked = false;
        // Looks along the middle line for one pixel of exactly the colour schriftSelect and stops
        // at the first. Blended edge pixels do not match, so some part of a stroke must be covered
        // in full.
        for (int x = 0; x < shot.width() && !inked; ++x)
            inked = shot.pixelColor(x, shot.height() / 2) == schriftSelect;
        QVERIFY(inked);
    }

    void wishlistJump_data()
    {
        QTest::addColumn<int>("chosenBefore"); // 0: none
        QTest::addColumn<int>("clickedId");
        QTest::addColumn<QString>("selection");
        QTest::newRow("none chosen") << 0 << 611 << "4:611";
        QTest::newRow("through Alle") << 610 << 611 << "4:611";
        QTest::newRow("same again") << 611 << 611 << "4:611";
        // No child is clicked: "Alle" leaves the earlier choice, and the last wish list stays unchosen.
        QTest::newRow("no such wish list") << 610 << 999 << "";
    }

    void wishlistJump()
    {
        QFETCH(int, chosenBefore);
        QFETCH(int, clickedId);
        QFETCH(QString, selection);
        WishRows wishes;
        wishes.lists = {{"Jazz(3)", 610}, {"Nacht(1)", 611}};
        wishes.deliver();
        BroadcastMyFilterModel my;
        my.sourceModel = &wishes;
        QAbstractItemModelTester tester(&my, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Sets up an earlier choice by clicks on the filter model: first "All Wunschlisten", then
        // the list itself.
        if (chosenBefore) {
            my.clicked(findByName(&my, "All Wunschlisten"));
            my.clicked(findById(&my, chosenBefore));
            QCOMPARE(selectionText(my.selectedItems), "4:" + QString::number(chosenBefore));
        }
        m_panel.model = &my;

        Fixture f("wishlist", {row({{R::IdRole, QString::number(clickedId)}})}, &m_shell.calls);
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.tileCentre(0));
        QCOMPARE(m_shell.calls, QStringList{"navigate 18 19"});
        // The tree changes only once the page had time to show.
        if (chosenBefore != clickedId)
            QCOMPARE(selectionText(my.selectedItems), chosenBefore ? "4:" + QString::number(chosenBefore) : QString());
        // From 610 to 611, for example, the text is still "4:610" right after the click and turns
        // into "4:611" here.
        QTRY_COMPARE(selectionText(my.selectedItems), selection);
    }

    // The jump is put off after the click, so the view can be gone before it is due. Then it has
    // to be dropped: the selection stays empty instead of becoming "4:610".
    void wishlistJumpDiesWithTheView()
    {
        WishRows wishes;
        wishes.lists = {{"Jazz(3)", 610}};
        wishes.deliver();
        BroadcastMyFilterModel my;
        my.sourceModel = &wishes;
        m_panel.model = &my;
        auto* f = new Fixture("wishlist", {row({{R::IdRole, "610"}})}, &m_shell.calls);
        QTest::mouseClick(f->view.viewport(), Qt::LeftButton, {}, f->tileCentre(0));
        delete f;
        QTimer later;
        later.setSingleShot(true);
        QSignalSpy fired(&later, &QTimer::timeout);
        // Together with the wait below this keeps the event loop running for 400 ms, so that a
        // jump still pending could get its turn; plain sleeping would not run timers.
        later.start(400);
        QVERIFY(fired.wait());
        QCOMPARE(selectionText(my.selectedItems), QString());
    }

    // Cached tiles have keys made of id, dash and size. A new image for row 0 (id 12) has to drop
    // both sizes of 12 and keep 123-170x170, whose id merely starts with the same digits. Download
    // progress names the row by its id instead of an index.
    void imageArrivalDropsTheRowsTiles()
    {
        Fixture f("station", {row({{R::IdRole, 12}}), row({{R::IdRole, 123}})}, &m_shell.calls);
        QPixmap tile(10, 10);
        for (const char* key : {"12-170x170", "12-180x180", "123-170x170"})
            f.delegate->imageToHash(key, &tile);
        f.view.updateImg(f.model.index(0, 0));
        QCOMPARE(f.delegate->cachedKeys(), QStringList{"123-170x170"});
        f.view.updateDownloadProgress("123");
        QVERIFY(f.delegate->cachedKeys().isEmpty());
    }

    // With the keyboard's focus the list has a current tile, the first when none was chosen, and
    // draws it with the focus frame; the arrows move both. A click chooses its own tile: the focus
    // it gives sets none and draws nothing until a key is pressed.
    void keyboardFocusShowsTheCurrentTile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("current"); // the current row once the list has the focus (-1: none)
        for (const char* kind : {"station", "broadcast"}) {
            QTest::addRow("%s, Tab", kind) << kind << int(Qt::TabFocusReason) << 0;
            QTest::addRow("%s, given back by a popup", kind) << kind << int(Qt::PopupFocusReason) << 0;
            QTest::addRow("%s, click", kind) << kind << int(Qt::MouseFocusReason) << -1;
        }
    }

    void keyboardFocusShowsTheCurrentTile()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        QFETCH(int, current);
        // Takes the pointer off the window: hovering makes a tile current and could change the
        // pictures compared below.
        QCursor::setPos(-500, -500);
        QWidget window;
        window.resize(440, 460);
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QPushButton(QStringLiteral("Weiter"));
        layout->addWidget(other);
        auto* view = new AbstractListView;
        layout->addWidget(view);
        RoleRows model;
        for (int i = 0; i < 3; ++i)
            model.cells << row({{R::IdRole, i + 1},
                                {R::NameRole, QStringLiteral("Sender %1").arg(i)},
                                {Qt::DisplayRole, QStringLiteral("Sendung %1").arg(i)}});
        view->setModel(&model);
        view->setItemDelegate(makeDelegate(kind, view));
        view->setGridSize(QSize(180, 180));
        window.show();
        window.activateWindow();
        // A widget has the focus only in the active window, so the steps after this depend on the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!view->currentIndex().isValid());
        const QImage before = view->viewport()->grab().toImage();
        const auto tileOf = [&](const QImage& image, int r) { return image.copy(view->visualRect(model.index(r, 0))); };

        view->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex().row(), current);
        QImage now = view->viewport()->grab().toImage();
        // A tile may differ from the first picture exactly when it is the current one. With
        // current = -1, the click's case, no tile may differ.
        for (int r = 0; r < 3; ++r)
            QVERIFY2((tileOf(now, r) != tileOf(before, r)) == (r == current), qPrintable(QString::number(r)));
        // Only this data row saves a picture. The QByteArray makes the test of the tag a
        // comparison of text and not of pointers.
        if (current == 0 && QTest::currentDataTag() == QByteArray("station, Tab")) {
            const QString shot = Screenshot::pathFor(QStringLiteral("current tile"));
            QVERIFY2(window.grab().save(shot, "PNG"), qPrintable(shot));
            qInfo("screenshot: %s", qPrintable(shot));
        }

        // Without the focus it is drawn as any tile.
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!view->hasFocus());
        // Row 0 may still be current here, but the focus alone must not have left a visible
        // selection, so the whole picture equals the first one.
        QCOMPARE(view->viewport()->grab().toImage(), before);

        // The keys move the current tile (which they select), and the frame with it.
        view->setFocus(Qt::FocusReason(reason));
        QTRY_VERIFY(view->hasFocus());
        // From row 0 the key leads to row 1; after a click, with no current tile, it leads to row
        // 0, so current + 1 holds for both.
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentIndex().row(), current + 1);
        now = view->viewport()->grab().toImage();
        for (int r = 0; r < 3; ++r)
            QVERIFY2((tileOf(now, r) != tileOf(before, r)) == (r == current + 1), qPrintable(QString::number(r)));
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!view->hasFocus());
        const QImage selected = view->viewport()->grab().toImage();
        // The tile stays selected, so it is compared with its focused picture and not with the
        // first one: the frame at least has to be gone.
        QVERIFY(tileOf(selected, current + 1) != tileOf(now, current + 1));
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included here,
// after it.
HALVANA_TEST_MAIN_GUI(tst_abstractListView)
#include "tst_abstractListView.moc"
