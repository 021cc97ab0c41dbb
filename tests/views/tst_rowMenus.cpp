/*
 * Runs Qt tests of the menus that open for a row of a list: which entries each kind of row gets,
 * where the menu lies, what a chosen entry reports and when the menu closes. The tests share one
 * store of recordings, plans and a favourite, filled once before the first test, and a clock
 * frozen at one moment. Table-driven tests call the entry builder and the placement function
 * directly. The others put a real list view into a window, open the menu over it and drive it by
 * pointer, key or accessibility action. Since the shell hooks and the open popups are global, both
 * are put back after each test.
 */
#include "ViewTestUtil.h"

#include "../ui/PopupTestHost.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "support/TestMain.h"
#include "support/TestSql.h"
#include "views/AbstractListView.h"
#include "views/BroadcastDelegate.h"
#include "views/ChannelDelegate.h"
#include "views/RowMenus.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

using R = kalvoroDataModel;
using K = PopupFactory::RowKind;
using ViewTest::rolesOf;

namespace {
// 1 June 2030, 12:00:00. The clock is frozen here and the broadcast start times are counted from
// it, so the edge between 899 and 900 seconds doesn't depend on how fast the test runs.
const QDateTime kNow = TestSql::at("20300601120000");

// Turns each entry into one text of caption and code, such as "Details 5", so that a single list
// compare checks captions, codes, order and number of entries at once.
QStringList describe(const QList<RowMenuEntry>& entries)
{
    QStringList out;
    for (const RowMenuEntry& e : entries)
        out << QStringLiteral("%1 %2").arg(e.caption).arg(int(e.code));
    return out;
}

// Every accessible name below an interface.
void collectNames(QAccessibleInterface* iface, QStringList* names, int depth = 0)
{
    // A missing interface ends this branch, and the depth limit keeps a tree whose children lead
    // back to a parent from recursing without end.
    if (!iface || depth > 12)
        return;
    names->append(iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), names, depth + 1);
}

// The names of the menu items below an interface, in order.
void collectItems(QAccessibleInterface* iface, QStringList* names, int depth = 0)
{
    if (!iface || depth > 12)
        return;
    // Descends into interfaces of other roles as well, since the menu items lie several levels
    // below the window.
    if (iface->role() == QAccessible::MenuItem)
        names->append(iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        collectItems(iface->child(i), names, depth + 1);
}
}

class tst_rowMenus : public QObject
{
    Q_OBJECT

    FakeShell m_shell;
    // Lives as long as the test object, so the recording file written in initTestCase stays on
    // disk for the builder rows that depend on it.
    QTemporaryDir m_files;

    // A list view of stations inside a window, as the content area holds it.
    struct Page
    {
        // The window owns the view through Qt parentage. Members are destroyed in reverse order,
        // so the model goes before the window and its view.
        QWidget window;
        RoleRows model;
        AbstractListView* view;

        explicit Page(QVector<QHash<int, QVariant>> rows, QAbstractItemDelegate* delegate = nullptr)
            : model(std::move(rows))
        {
            window.resize(500, 400);
            auto* layout = new QVBoxLayout(&window);
            // The unequal margins put the view at (20, 30) in the window. View and window
            // coordinates therefore differ, and a position that was not mapped between them fails
            // the placement checks.
            layout->setContentsMargins(20, 30, 20, 10);
            view = new AbstractListView(&window);
            layout->addWidget(view);
            view->setModel(&model);
            // The fallback delegate is a child of the view and dies with it. A delegate passed in
            // stays the caller's, because setItemDelegate takes no ownership.
            view->setItemDelegate(delegate ? delegate : new ChannelDelegate(view));
            view->setGridSize(QSize(180, 180));
            window.show();
        }
        QModelIndex at(int r) const { return model.index(r, 0); }
    };

private slots:
    // Fills the store once for the whole run. The builder rows refer to these ids, so a changed
    // id, status or date here changes the menus expected in builders_data.
    void initTestCase()
    {
        ViewTest::setUpWindowLayer();
        Clock::freezeAt(kNow);
        // Store: favourite station 4711; local plans 77 (no rule) and 78 (active rule 5);
        // Funkwolke recording 55 downloaded.
        RoleRows favorite({ViewTest::row({{R::IdRole, "4711"}})});
        Database::instance()->onFavChanged(true, favorite.index(0, 0));
        // Both start in July 2030, after the frozen clock.
        QVERIFY(TestSql::exec("insert into localRecordings (id, status, startTime, endTime, title) values "
                              "(77, 0, '20300701100000', '20300701110000', 'Geplant'), "
                              "(78, 0, '20300702100000', '20300702110000', 'Serie')"));
        QVERIFY(TestSql::exec("insert into regularLocalRecordings (id, active) values (5, 1)"));
        // This link is what separates 78 from 77: the same kind of broadcast row expects "nicht
        // Regelmaessig 13" for 78 and "Regelmaessig 12" for 77.
        QVERIFY(TestSql::exec("insert into localRecording_regularLocalRecordings values (78, 5)"));
        // Serves two tables: cloud recording 55 counts as downloaded through recording_id, while
        // 56 has no such row; and local id 90 is the finished recording in the group rows.
        QVERIFY(TestSql::exec("insert into localRecordings (id, recording_id, status) values (90, '55', 2)"));
        // Local recordings cut by the recorder's quit: 91 left nothing, 92 a file on disk, 93 a
        // file row whose file is gone.
        QVERIFY(m_files.isValid());
        const QString kept = m_files.filePath(QStringLiteral("92.wav"));
        QFile file(kept);
        // The byte count is compared too, so a short write stops the setup here instead of
        // surfacing later as a wrong menu.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, '\0')) == 4096);
        // Flushes the buffered bytes, so that the file has its full size on disk before a builder
        // looks at it.
        file.close();
        // All three have the same status, so the difference in their expected menus comes from the
        // file rows and the disk alone.
        QVERIFY(TestSql::exec("insert into localRecordings (id, status, startTime) values (91, -3, '20300501100000'), "
                              "(92, -3, '20300502100000'), (93, -3, '20300503100000')"));
        // The two placeholders are filled in order: the file just written for 92, and for 93 a
        // path in the same directory at which no file was created. 91 gets no row.
        QVERIFY(TestSql::exec("insert into localRecording_files (localRecordingId, filename, index_nr) values "
                              "('92', ?, 0), ('93', ?, 0)",
                              {kept, m_files.filePath(QStringLiteral("93.wav"))}));
    }

    void cleanupTestCase() { Clock::setNow(QDateTime()); }

    // QtTest runs this before every test function and every data row, so each starts without a
    // test's own shell installed.
    void init() { ShellHooks::install(nullptr); }

    // Runs after a failed test as well. A failing check returns early and skips the test's own
    // reset, and its FakeShell is a local that is gone by now, so the hook must come off before
    // closing popups can reach it.
    void cleanup()
    {
        ShellHooks::install(nullptr);
        PopupRegistry::instance()->closeAll();
        // Popups leave the registry through the event loop. Waiting here keeps a menu of one data
        // row from being counted or clicked in the next.
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
    }

    // Each row gives a kind, the roles of one model row and the menu expected for it. Role numbers
    // are written as text because QVariantMap keys are strings; rolesOf turns them into a model
    // row. Expected entries have the form that describe() produces.
    void builders_data()
    {
        QTest::addColumn<PopupFactory::RowKind>("kind");
        QTest::addColumn<QVariantMap>("roles");
        QTest::addColumn<QStringList>("entries");

        // 12:14:59 and 12:15:00, the two sides of the limit: at 899 seconds before the start
        // "Anhoeren" is offered, at 900 it is not.
        const QString soon = kNow.addSecs(899).toString(Qt::ISODate);
        const QString later = kNow.addSecs(900).toString(Qt::ISODate);
        auto at = [](const QString& iso) { return QDateTime::fromString(iso, Qt::ISODate); };
        const QStringList station{"Anhoeren 0", "Favoriten+ 4", "Details 2", "Aufnehmen 1", "Homepage 3"};
        QStringList favorite = station;
        // The caption changes but the code stays 4, so adding and removing a favourite are one and
        // the same menu command.
        favorite[1] = "Favoriten- 4";

        QTest::newRow("station") << K::Station << QVariantMap{{"256", "12"}} << station;
        QTest::newRow("station favourite") << K::Station << QVariantMap{{"256", "4711"}} << favorite;
        // No favourite with id -3 was stored; the negative id alone is expected to give the
        // favourite's menu.
        QTest::newRow("own station") << K::Station << QVariantMap{{"256", "-3"}} << favorite;
        // An id that can't be read as a number still gets the full station menu, with the caption
        // for adding.
        QTest::newRow("station id no number") << K::Station << QVariantMap{{"256", "abc"}} << station;

        const QVariantMap plain{{"275", -99}, {"273", at(later)}};
        QTest::newRow("broadcast not planned, 900 s")
            << K::Broadcast << plain << QStringList{"Details 5", "Aufnehmen 6", "Homepage 7"};
        QTest::newRow("broadcast not planned, 899 s")
            << K::Broadcast << QVariantMap{{"275", -99}, {"273", at(soon)}}
            << QStringList{"Details 5", "Aufnehmen 6", "Anhoeren 0", "Homepage 7"};
        // Without role 273 there is no start time, and the row is expected to be treated like one
        // that has begun or is about to.
        QTest::newRow("broadcast invalid start") << K::Broadcast << QVariantMap{{"275", -99}}
                                                 << QStringList{"Details 5", "Aufnehmen 6", "Anhoeren 0", "Homepage 7"};
        QTest::newRow("broadcast past") << K::Broadcast
                                        << QVariantMap{{"275", -99},
                                                       {"273", at(kNow.addSecs(-3600).toString(Qt::ISODate))}}
                                        << QStringList{"Details 5", "Aufnehmen 6", "Anhoeren 0", "Homepage 7"};
        // A planned broadcast swaps "Aufnehmen" for the cancel and periodic entries.
        QTest::newRow("broadcast on server")
            << K::Broadcast << QVariantMap{{"275", 0}, {"297", "55"}, {"273", at(later)}}
            << QStringList{"Details 5", "Nicht Aufnehmen 9", "Regelmaessig 12", "Homepage 7"};
        // The nonzero role 283 turns code 12 into its counterpart 13.
        QTest::newRow("broadcast on server, periodic")
            << K::Broadcast << QVariantMap{{"275", 1}, {"283", -4}, {"273", at(later)}}
            << QStringList{"Details 5", "Nicht Aufnehmen 9", "nicht Regelmaessig 13", "Homepage 7"};
        // Role 275 still says -99 here; the plan is found through role 296, which names row 77 of
        // the local store.
        QTest::newRow("broadcast planned locally")
            << K::Broadcast << QVariantMap{{"275", -99}, {"296", "77"}, {"273", at(later)}}
            << QStringList{"Details 5", "Nicht Aufnehmen 9", "Regelmaessig 12", "Homepage 7"};
        QTest::newRow("broadcast planned locally, periodic")
            << K::Broadcast << QVariantMap{{"275", -99}, {"296", "78"}, {"273", at(later)}}
            << QStringList{"Details 5", "Nicht Aufnehmen 9", "nicht Regelmaessig 13", "Homepage 7"};
        // No local row 999 exists, so the reference must not count as a plan and the menu falls
        // back to that of an unplanned broadcast.
        QTest::newRow("broadcast stale 296")
            << K::Broadcast << QVariantMap{{"275", -99}, {"296", "999"}, {"273", at(later)}}
            << QStringList{"Details 5", "Aufnehmen 6", "Homepage 7"};

        QTest::newRow("cloud finished, downloaded") << K::Cloudrecording << QVariantMap{{"256", "55"}, {"275", 2}}
                                                    << QStringList{"Details 5", "Anhoeren 11", "Löschen 10"};
        QTest::newRow("cloud finished, not downloaded") << K::Cloudrecording << QVariantMap{{"256", "56"}, {"275", 4}}
                                                        << QStringList{"Details 5", "Herunterladen 8", "Löschen 10"};
        QTest::newRow("cloud failed counts as finished") << K::Cloudrecording << QVariantMap{{"256", "56"}, {"275", -3}}
                                                         << QStringList{"Details 5", "Herunterladen 8", "Löschen 10"};
        // Captions are compared letter by letter, so the umlaut here and the "ae" in neighbouring
        // rows both matter.
        QTest::newRow("cloud running") << K::Cloudrecording << QVariantMap{{"256", "56"}, {"275", 1}}
                                       << QStringList{"Details 5", "Abbrechen 9", "Regelmässig 12"};
        // "Abbrechen" carries code 10 for a planned recording but 9 for a running one: same
        // caption, different command.
        QTest::newRow("cloud planned, periodic")
            << K::Cloudrecording << QVariantMap{{"256", "56"}, {"275", 0}, {"283", 7}}
            << QStringList{"Details 5", "Abbrechen 10", "nicht Regelmaessig 13"};

        // A list row stands for its group (role 294): "Anhoeren" when a recording of it plays.
        const QStringList listen{"Details 5", "Anhoeren 11", "Löschen 10", "Ordner 15"};
        // The same menu without its listen entry; the local rows below differ in which of the two
        // lists they expect.
        const QStringList noListen{"Details 5", "Löschen 10", "Ordner 15"};
        QTest::newRow("local finished") << K::Localrecording << QVariantMap{{"256", "90"}, {"275", 2}, {"294", "90"}}
                                        << listen;
        QTest::newRow("local cut, nothing left")
            << K::Localrecording << QVariantMap{{"256", "91"}, {"275", -3}, {"294", "91"}} << noListen;
        QTest::newRow("local cut, on disk")
            << K::Localrecording << QVariantMap{{"256", "92"}, {"275", -3}, {"294", "92"}} << listen;
        QTest::newRow("local cut, file gone")
            << K::Localrecording << QVariantMap{{"256", "93"}, {"275", -3}, {"294", "93"}} << noListen;
        // The row itself is 93, whose file is gone, but its group also holds the finished 90. One
        // playable member is enough for "Anhoeren".
        QTest::newRow("local series, the newest cut with nothing left")
            << K::Localrecording << QVariantMap{{"256", "93"}, {"275", -3}, {"294", "90,91,93"}} << listen;
        // Drops 90 from the group of the row before: 91 has no file row and 93 no file, so nothing
        // remains to play.
        QTest::newRow("local series, nothing left of any")
            << K::Localrecording << QVariantMap{{"256", "93"}, {"275", -3}, {"294", "91,93"}} << noListen;
        QTest::newRow("local running") << K::Localrecording << QVariantMap{{"256", "77"}, {"275", 1}}
                                       << QStringList{"Details 5", "Abbrechen 9", "Regelmaessig 12"};
        // This row and the next differ in role 284 alone. The store holds an active rule for 78 in
        // both, so the model's role decides between codes 13 and 12, not the store.
        QTest::newRow("local planned, rule active")
            << K::Localrecording << QVariantMap{{"256", "78"}, {"275", 0}, {"283", -5}, {"284", 1}}
            << QStringList{"Details 5", "Loeschen 10", "nicht mehr Regelmaessig 13"};
        QTest::newRow("local planned, rule inactive")
            << K::Localrecording << QVariantMap{{"256", "78"}, {"275", 0}, {"283", -5}, {"284", 0}}
            << QStringList{"Details 5", "Loeschen 10", "Regelmaessig 12"};
        // A row lacking role 275 is expected to get the same menu as a planned one without an
        // active rule.
        QTest::newRow("local without status") << K::Localrecording << QVariantMap{{"256", "79"}}
                                              << QStringList{"Details 5", "Loeschen 10", "Regelmaessig 12"};

        QTest::newRow("wishlist") << K::Wishlist << QVariantMap{{"256", "3"}} << QStringList{"Loeschen 16"};
        QTest::newRow("podcast subscribed") << K::Podcast << QVariantMap{{"256", "3301"}, {"269", 1}}
                                            << QStringList{"Details 18", "Anhoeren 21", "Loeschen 20", "Ordner 15"};
        // Role 269 decides between subscribing (19) and the delete and folder entries (20 and 15);
        // details and listening are offered either way.
        QTest::newRow("podcast not subscribed") << K::Podcast << QVariantMap{{"256", "3301"}, {"269", 0}}
                                                << QStringList{"Details 18", "Anhoeren 21", "Abonnieren 19"};
    }

    // Asks the builder directly with a one-row model, without a view or window, so a failure here
    // lies in the choice of entries and not in the popup.
    void builders()
    {
        QFETCH(PopupFactory::RowKind, kind);
        QFETCH(QVariantMap, roles);
        QFETCH(QStringList, entries);
        RoleRows model({rolesOf(roles)});
        QCOMPARE(describe(RowMenus::entries(kind, model.index(0, 0))), entries);
    }

    // The menu built over a real view shows the builder's entries as labels carrying their codes.
    void menuEntriesAreLabelsWithCodes()
    {
        Page page({ViewTest::row({{R::IdRole, "4711"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        // The menu takes its place from the global pointer, so the pointer must be over the view
        // before the menu is opened.
        QCursor::setPos(page.view->mapToGlobal(QPoint(60, 60)));
        QPointer<QWidget> opened = ShellHooks::instance()->popups()->rowMenu(page.view, page.at(0), K::Station);
        QPointer<contextMenu> menu = qobject_cast<contextMenu*>(opened.data());
        QVERIFY(menu);
        QStringList shown;
        for (Label* l : menu->entries()) {
            shown << QStringLiteral("%1 %2").arg(l->text()).arg(l->fkt);
            // Capitals come from the font alone. text() and the accessible name keep their mixed
            // case, which is why the captions still compare as the builder wrote them.
            QCOMPARE(l->font().capitalization(), QFont::AllUppercase);
            QCOMPARE(l->accessibleName(), l->text());
            QVERIFY(l->normalPicture());
        }
        QCOMPARE(shown, (QStringList{"Anhoeren 0", "Favoriten- 4", "Details 2", "Aufnehmen 1", "Homepage 3"}));
        int widest = 0;
        for (Label* l : menu->entries())
            widest = qMax(widest, l->sizeHint().width());
        // The menu is as wide as its widest label plus 18 units scaled to the system, so a longer
        // caption widens the whole menu.
        QCOMPARE(menu->sizeHint().width(), widest + PlayerMainBase::scaleToSystem(18));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QPoint>("at");
        const QSize free(300, 200);
        QTest::newRow("near the corner") << QPoint(5, 5) << QSize(80, 60) << QPoint(0, 0);
        QTest::newRow("exactly 10") << QPoint(10, 10) << QSize(80, 60) << QPoint(0, 0);
        QTest::newRow("inside") << QPoint(100, 50) << QSize(80, 60) << QPoint(90, 40);
        QTest::newRow("fits exactly") << QPoint(230, 150) << QSize(80, 60) << QPoint(220, 140);
        QTest::newRow("bottom right clamped") << QPoint(300, 200) << QSize(80, 60) << QPoint(220, 140);
        QTest::newRow("right edge only") << QPoint(290, 20) << QSize(80, 60) << QPoint(220, 10);
    }

    // Expects the menu's corner 10 pixels left of and above the pointer, held between 0 and the
    // free size minus the menu's. With 300x200 free and a menu of 80x60, pointer (100, 50) gives
    // (90, 40), while (300, 200) gives (290, 190), cut back to (220, 140).
    void placement()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QSize, menu);
        QFETCH(QPoint, at);
        QCOMPARE(RowMenus::place(pointer, menu, QSize(300, 200)), at);
    }

    // Opened over a view inside a window: the menu hangs on the window (where screen readers
    // find it) but lies where the pointer is in the view, clear of the scroll bar.
    void menuOpensAtPointerInView_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("top left") << "topleft";
        QTest::newRow("bottom right") << "bottomright";
    }

    void menuOpensAtPointerInView()
    {
        QFETCH(QString, where);
        Page page({ViewTest::row({{R::IdRole, "12"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        AbstractListView* view = page.view;
        const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        // The last pixel inside the view, since coordinates run to width - 1 and height - 1.
        const QPoint pointer = where == "topleft" ? QPoint(5, 5) : QPoint(view->width() - 1, view->height() - 1);
        QCursor::setPos(view->mapToGlobal(pointer));

        QPointer<contextMenu> menu =
            qobject_cast<contextMenu*>(ShellHooks::instance()->popups()->rowMenu(view, page.at(0), K::Station));
        QVERIFY(menu);
        QCOMPARE(menu->parentWidget(), &page.window);
        const QSize size = menu->sizeHint();
        // The corner pixel lies in the strip left free for the scroll bar, beside the menu. The
        // new point is the middle of the menu's width and 5 pixels above the bottom edge. At the
        // top left no move is needed: the menu lies at (0, 0) and covers (5, 5).
        if (where == "bottomright") {
            // Keep the pointer over the menu so that it stays open after its grow.
            QCursor::setPos(view->mapToGlobal(QPoint(view->width() - bar - size.width() / 2, view->height() - 5)));
        }
        QTRY_VERIFY(!menu->isAnimating());
        QVERIFY(menu);
        // The menu's geometry is relative to the window. Mapping it into the view takes off the
        // margins, so (20, 30) in the window becomes (0, 0).
        const QRect inView(view->mapFrom(&page.window, menu->geometry().topLeft()), menu->size());
        QCOMPARE(inView.size(), size);
        if (where == "topleft") {
            QCOMPARE(inView.topLeft(), QPoint(0, 0));
        } else {
            // QRect::right() and bottom() give the last pixel inside, one less than the edge,
            // hence the + 1.
            QCOMPARE(inView.right() + 1, view->width() - bar);
            QCOMPARE(inView.bottom() + 1, view->height());
        }

        // Screen readers reach the entries through the window.
        QStringList names;
        collectNames(QAccessible::queryAccessibleInterface(&page.window), &names);
        QVERIFY2(names.contains("Homepage") && names.contains("Aufnehmen"), qPrintable(names.join("|")));
    }

    // A click on an entry reports the row and the code; the view's dispatcher closes the menu,
    // which then deletes itself.
    void choosingAnEntryReportsAndCloses()
    {
        FakeShell shell;
        shell.factory.calls.clear();
        // Two rows, with the menu opened on the second, so that a report falling back to row 0
        // would be noticed.
        Page page({ViewTest::row({{R::IdRole, "12"}}), ViewTest::row({{R::IdRole, "13"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QCursor::setPos(page.view->mapToGlobal(QPoint(40, 40)));
        QPointer<contextMenu> menu = RowMenus::open(page.view, page.at(1), K::Station);
        QVERIFY(menu);
        QTRY_VERIFY(!menu->isAnimating());
        QVERIFY(menu);
        QSignalSpy chosen(menu.data(), &contextMenu::itemClicked);
        // Installed once the menu is open, so that the recorded calls start with the click.
        ShellHooks::install(&shell);
        Label* details = menu->entries().at(2);
        QTest::mouseClick(details, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<QModelIndex>(), page.at(1));
        QCOMPARE(chosen.at(0).at(1).value<contextMenu::CONTEXT_MENU_ITEM>(), contextMenu::STATION_DETAILS);
        // The order counts: the menu is closed before the details pane is asked for.
        QCOMPARE(shell.calls, (QStringList{"close", "stationPane 1"}));

        // The recording shell is a local of this test, so it comes off before the remaining popups
        // are closed. The QPointer turning null shows that the menu was deleted and not just
        // hidden.
        ShellHooks::install(nullptr);
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(menu.isNull());
    }

    // A screen reader finds the menu as a popup menu and its entries as menu items named by their
    // captions, each with the press action first; pressing one runs it as a click does.
    void entriesArePressableMenuItems()
    {
        FakeShell shell;
        Page page({ViewTest::row({{R::IdRole, "12"}}), ViewTest::row({{R::IdRole, "13"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QCursor::setPos(page.view->mapToGlobal(QPoint(40, 40)));
        QPointer<contextMenu> menu = RowMenus::open(page.view, page.at(1), K::Station);
        QTRY_VERIFY(menu && !menu->isAnimating());

        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu.data());
        QVERIFY(popup);
        QCOMPARE(popup->role(), QAccessible::PopupMenu);
        // Reached from the window, as the bus walks it.
        QStringList items;
        collectItems(QAccessible::queryAccessibleInterface(&page.window), &items);
        // An exact list, so a stray menu item elsewhere in the window, or an entry reached twice,
        // fails as well.
        QCOMPARE(items, (QStringList{"Anhoeren", "Favoriten+", "Details", "Aufnehmen", "Homepage"}));

        QAccessibleInterface* details = nullptr;
        for (Label* l : menu->entries()) {
            QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(l);
            QVERIFY(entry);
            QCOMPARE(entry->role(), QAccessible::MenuItem);
            QCOMPARE(entry->text(QAccessible::Name), l->text());
            QVERIFY(entry->actionInterface());
            // value(0) yields an empty string for an empty action list, which fails the compare
            // instead of reading past the end.
            QCOMPARE(entry->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
            // The entries must hang below the menu's content widget in the accessible tree, so
            // that walking up from an entry and down from the window agree.
            QCOMPARE(entry->parent() ? entry->parent()->object() : nullptr, menu->contentWidget());
            if (l->fkt == contextMenu::STATION_DETAILS)
                details = entry;
        }
        QVERIFY(details);

        QSignalSpy chosen(menu.data(), &contextMenu::itemClicked);
        ShellHooks::install(&shell);
        details->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Waits for the report, since an accessible press may be carried out through the event
        // loop after doAction has returned.
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<QModelIndex>(), page.at(1));
        QCOMPARE(chosen.at(0).at(1).value<contextMenu::CONTEXT_MENU_ITEM>(), contextMenu::STATION_DETAILS);
        QCOMPARE(shell.calls, (QStringList{"close", "stationPane 1"}));

        ShellHooks::install(nullptr);
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(menu.isNull());
    }

    // Without a close button a menu goes when the pointer leaves it, also when that happened
    // during its grow; Return does nothing.
    void pointerOutsideClosesMenu()
    {
        Page page({ViewTest::row({{R::IdRole, "12"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QCursor::setPos(page.view->mapToGlobal(QPoint(40, 40)));
        QPointer<contextMenu> menu = RowMenus::open(page.view, page.at(0), K::Station);
        QVERIFY(menu);
        // Follows the opening without a turn of the event loop, so the pointer is already gone
        // while the menu grows.
        PopupTest::pointerAway();
        QTRY_VERIFY(menu.isNull());

        // The pointer has to come back first, or the second menu would close like the first.
        QCursor::setPos(page.view->mapToGlobal(QPoint(40, 40)));
        menu = RowMenus::open(page.view, page.at(0), K::Station);
        QTRY_VERIFY(menu && !menu->isAnimating());
        menu->onReturnPressed();
        QVERIFY(menu && !menu->isClosing());
        // The event is sent by hand while the pointer still rests at (40, 40), so the close is
        // started by the Leave event itself.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(menu, &leave);
        QTRY_VERIFY(menu.isNull());
    }

    // Opened without the pointer (the context-menu key, which X sends as a key and as the keyboard's
    // menu request; Shift+F10; the menu control pressed by a screen reader), the current tile's menu
    // opens once, over the tile's menu spot, and stays open with the pointer away. Once it is closed
    // the same way opens it again.
    void menuWithoutThePointer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("context-menu key") << "menu key";
        QTest::newRow("shift F10") << "shift F10";
        QTest::newRow("menu control") << "control";
    }

    void menuWithoutThePointer()
    {
        QFETCH(QString, how);
        Page page({ViewTest::row({{R::IdRole, "12"}}), ViewTest::row({{R::IdRole, "13"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        AbstractListView* view = page.view;
        // Comes before the opening, so that neither the place nor the staying open can be owed to
        // a pointer that happens to lie over the view.
        PopupTest::pointerAway();
        view->setCurrentIndex(page.at(1));
        // Kept as a lambda because the test opens the menu twice in the same way. For the menu key
        // it sends both the key press and the keyboard's menu request; together they must yield
        // one menu.
        const auto open = [&] {
            if (how == "menu key") {
                QTest::keyClick(view, Qt::Key_Menu);
                QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), view->mapToGlobal(QPoint()));
                QApplication::sendEvent(view, &request);
            } else if (how == "shift F10") {
                QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
            } else {
                QAccessibleInterface* control =
                    QAccessible::queryAccessibleInterface(page.window.findChild<QAbstractButton*>("tileMenuButton"));
                // A failing check here leaves the lambda and not the test; the wait for one menu
                // that follows each call then runs out.
                QVERIFY(control && control->actionInterface());
                control->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            }
        };
        const auto menus = [] {
            QList<contextMenu*> found;
            // The registry lists popups of every type, so other kinds are filtered out before
            // counting.
            for (QWidget* popup : PopupRegistry::instance()->popups())
                if (auto* menu = qobject_cast<contextMenu*>(popup))
                    found << menu;
            return found;
        };

        open();
        QTRY_COMPARE(menus().size(), 1);
        QPointer<contextMenu> menu = menus().first();
        QCOMPARE(QModelIndex(menu->index()), page.at(1));
        QTRY_VERIFY(!menu->isAnimating());
        // Delivers events still pending after the grow. A second menu from the other half of a key
        // press, or a close because the pointer is away, would show up in the checks below.
        QCoreApplication::processEvents();
        QVERIFY(menu && !menu->isClosing() && menu->isVisible());
        QCOMPARE(menus().size(), 1);

        const QSize size = menu->sizeHint();
        const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        // menuRect is relative to the tile, and visualRect gives the tile's place in the viewport;
        // their sum is the menu spot in viewport coordinates.
        const QRect spot = qobject_cast<AbstractViewDelegate*>(view->itemDelegate())
                               ->menuRect.translated(view->visualRect(page.at(1)).topLeft());
        QVERIFY(!spot.isEmpty());
        // The centre of the spot stands in for the pointer. It is mapped from viewport to view
        // because the free area, less the scroll bar, is measured in the view.
        const QPoint at = RowMenus::place(view->viewport()->mapTo(view, spot.center()), size,
                                          QSize(view->width() - bar, view->height()));
        QCOMPARE(view->mapFrom(&page.window, menu->geometry().topLeft()), at);
        QStringList items;
        collectItems(QAccessible::queryAccessibleInterface(&page.window), &items);
        QCOMPARE(items, (QStringList{"Anhoeren", "Favoriten+", "Details", "Aufnehmen", "Homepage"}));

        menu->closeByKey();
        QTRY_VERIFY(menu.isNull());
        // Repeats the opening after a close by key, so state left from the first menu must not
        // keep the second from opening.
        open();
        QTRY_COMPARE(menus().size(), 1);
        QCOMPARE(QModelIndex(menus().first()->index()), page.at(1));
    }

    // A list reloaded while its menu is open hands on no stale row.
    void reloadWhileOpenReportsNoRow()
    {
        Page page({ViewTest::row({{R::IdRole, "12"}})});
        QVERIFY(QTest::qWaitForWindowExposed(&page.window));
        QCursor::setPos(page.view->mapToGlobal(QPoint(40, 40)));
        QPointer<contextMenu> menu = RowMenus::open(page.view, page.at(0), K::Station);
        QTRY_VERIFY(menu && !menu->isAnimating());
        QSignalSpy chosen(menu.data(), &contextMenu::itemClicked);
        // Replaces the rows under the open menu, so the row it was opened for no longer exists
        // even though a new row 0 does.
        page.model.replace({ViewTest::row({{R::IdRole, "99"}})});
        QTest::mouseClick(menu->entries().at(0), Qt::LeftButton);
        // The click is still reported once, but with an invalid index: station 99, now in the old
        // row's place, must not be taken for the station the menu was opened on.
        QCOMPARE(chosen.size(), 1);
        QVERIFY(!chosen.at(0).at(0).value<QModelIndex>().isValid());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
HALVANA_TEST_MAIN_GUI(tst_rowMenus)
#include "tst_rowMenus.moc"
