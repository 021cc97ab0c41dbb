/*
 * Drives the settings dialog as a user would and compares what it shows, stores and announces. A
 * test opens the dialog over the fixture's host, picks pages through the page list or setPane,
 * then reads the pages through the dialog's accessors. Pages are built only when first needed, so
 * a test that touches a later page has to select that page or a later one first. Effects outside
 * the dialog are read from the shell's counters and from the stored settings. Opening, closing and
 * zooming finish later in the event loop, so such results are waited for rather than read at once.
 */
#include "SettingsTestBase.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "dialogs/GeneralTab.h"
#include "dialogs/ImpressumTab.h"
#include "dialogs/InternetTab.h"
#include "dialogs/PodcastsTab.h"
#include "dialogs/RecordingTab.h"
#include "dialogs/StationsTab.h"
#include "dialogs/settingsDataModel.h"
#include "kit/Label.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>

using namespace SettingsTest;

namespace {
// The sheets are compared as whole strings, so a changed space, rule order or colour fails the
// tests. The compiler joins the pieces with nothing between them, which makes the blanks at their
// ends part of the expected text.
const char* const kDarkSheet =
    "QWidget { color: #f5a774;}QComboBox:disabled {color:#fa7824}QComboBox QAbstractItemView { "
    "background-color: #332548;selection-background-color: #332548;}QComboBox { background-color: #332548;"
    "border: 1px solid #f5a774;selection-background-color: #332548;}QLineEdit { background-color: #332548;"
    "border: 1px solid #f5a774}QPushButton { background-color: #332548;}QMenu::item:selected { color: #f5a774;}"
    "QMenu {color: #fa7824;background-color: #332548;border: 1px solid #f5a774;padding: 1px;}"
    "QPushButton:focus, QComboBox:focus, QLineEdit:focus, QCheckBox:focus, QRadioButton:focus "
    "{ background-color: #f5a774; color: #000000; }QListView::item:focus, QMenu::item:selected "
    "{ background-color: #f5a774; color: #000000; }";
// Has the same rules as the dark sheet with three colours exchanged: #f5a774 becomes #1080f0,
// #fa7824 becomes #8db4dd and #332548 becomes #efefdb. The black focus text stays. A change to the
// rules has to be made in both strings.
const char* const kLightSheet =
    "QWidget { color: #1080f0;}QComboBox:disabled {color:#8db4dd}QComboBox QAbstractItemView { "
    "background-color: #efefdb;selection-background-color: #efefdb;}QComboBox { background-color: #efefdb;"
    "border: 1px solid #1080f0;selection-background-color: #efefdb;}QLineEdit { background-color: #efefdb;"
    "border: 1px solid #1080f0}QPushButton { background-color: #efefdb;}QMenu::item:selected { color: #1080f0;}"
    "QMenu {color: #8db4dd;background-color: #efefdb;border: 1px solid #1080f0;padding: 1px;}"
    "QPushButton:focus, QComboBox:focus, QLineEdit:focus, QCheckBox:focus, QRadioButton:focus "
    "{ background-color: #1080f0; color: #000000; }QListView::item:focus, QMenu::item:selected "
    "{ background-color: #1080f0; color: #000000; }";

// A combo box's own drop-down parts speak for the box.
bool insideComboBox(QWidget* w)
{
    // The walk starts at the parent, so a combo box is not counted as being inside itself and
    // still has to have a name. It climbs the whole chain because the parts of a drop-down can sit
    // several levels below the box.
    for (QObject* p = w->parent(); p; p = p->parent())
        if (qobject_cast<QComboBox*>(p))
            return true;
    return false;
}

// Goes through the list's current entry, so it also tests the path from the list to the page
// stack, which a direct setPane call would bypass.
void choosePage(settings* dialog, int row)
{
    dialog->pageList()->setCurrentIndex(dialog->pageList()->model()->index(row, 0));
}
}

// QtTest runs init and cleanup around each test and each data row, also when a check fails and
// leaves the test early. A dialog left open by a failing test is therefore closed before the next
// one starts.
class tst_settingsDialog
    : public QObject
    , protected SettingsFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { baseInitTestCase(); }
    void cleanupTestCase() { baseCleanupTestCase(); }
    void init()
    {
        baseInit();
        // The font checks in styleItemSheetAndFont need this scale: only at 1:1 does a requested
        // size of 14 come out as 14 pixels.
        PopupTest::standardZoom();
    }
    void cleanup() { closeAll(); }

    // Asks for the dialog twice. The second request comes after a page change and must return the
    // same object with that page still in front, so it neither builds a second dialog nor resets
    // the first.
    void instanceGivesOneDialogOverTheHost()
    {
        settings* first = open();
        QCOMPARE(g_settings, first);
        QCOMPARE(first->parentWidget(), &host);
        // The dialog opens with an animation, so this spins the event loop until it has ended.
        QTRY_VERIFY(first->isVisible() && !first->isAnimating());
        QCOMPARE(first->titleLabel()->text(), QStringLiteral("Einstellungen"));
        QCOMPARE(first->pageList()->model()->rowCount(), 6);
        choosePage(first, settings::Recording);
        QCOMPARE(settings::instance(&host), first);
        QCOMPARE(first->pageStack()->currentIndex(), int(settings::Recording));
    }

    // The page list's model keeps the rules of a list model, alone and in the open dialog.
    void pageTitleModel()
    {
        settingsDataModel model;
        // In QtTest mode a broken model rule is reported as a test failure. The tester checks the
        // model at once and again on the signals it sends while the tester lives.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row)
            titles << model.index(row, 0).data().toString();
        QCOMPARE(titles, QStringList({"Allgemein", "Sender", "Aufnahmen", "Podcasts", "Internet", "Impressum"}));
        // The list is flat: an entry must report no children of its own, or views would treat it
        // as a tree node.
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        // Six entries take rows 0 to 5, so 6 is the first row past the end.
        QVERIFY(!model.index(6, 0).isValid());
        QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());

        settings* dialog = open();
        // Stays attached during the page change below, so signals the model sends while the dialog
        // uses it are checked too.
        QAbstractItemModelTester inDialog(dialog->pageList()->model(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
        choosePage(dialog, settings::Impressum);
        QCOMPARE(dialog->pageList()->currentIndex().data().toString(), QStringLiteral("Impressum"));
    }

    void impressumFirstBuildsEveryPageInOrder()
    {
        settings* dialog = open();
        // Opening builds the first page alone; the others wait until they are asked for.
        QCOMPARE(dialog->pageStack()->count(), 1);
        QVERIFY(dialog->generalTab());
        // Attached after the first page exists, which is why the order expected below starts at 1
        // and not at 0.
        QSignalSpy built(dialog, &settings::pageBuilt);

        choosePage(dialog, settings::Impressum);
        QList<int> order;
        for (const auto& args : built)
            order << args.at(0).toInt();
        // Choosing page 5 with only page 0 present must build 1, 2, 3, 4 and then 5. The stack
        // index has to equal the page number; building page 5 alone would put it at index 1.
        QCOMPARE(order, (QList<int>{1, 2, 3, 4, 5}));
        QWidget* const pages[] = {dialog->generalTab(),  dialog->stationsTab(), dialog->recordingTab(),
                                  dialog->podcastsTab(), dialog->internetTab(), dialog->impressumTab()};
        for (int row = 0; row < settings::PageCount; ++row)
            QCOMPARE(dialog->pageStack()->widget(row), pages[row]);
        QCOMPARE(dialog->pageStack()->currentIndex(), 5);

        // A built page is shown again, not rebuilt.
        choosePage(dialog, settings::Recording);
        QCOMPARE(built.size(), 5);
        QCOMPARE(dialog->pageStack()->currentWidget(), pages[settings::Recording]);
        QCOMPARE(dialog->pageStack()->count(), 6);
        // 6 and -1 lie just outside the valid pages 0 to 5. Both calls must be ignored without
        // building a page.
        dialog->setPane(6);
        dialog->setPane(-1);
        QCOMPARE(built.size(), 5);
    }

    // The page follows the chosen entry however it is chosen: a click, the arrow keys, or a screen
    // reader's Toggle on the entry (which selects it and leaves the current entry where it was).
    void pageFollowsTheChosenEntry_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("way");
        const QStringList titles{"Allgemein", "Sender", "Aufnahmen", "Podcasts", "Internet", "Impressum"};
        // Three ways times six pages give 18 rows, with names such as "Sender by keys".
        for (const QString way : {"click", "keys", "toggle"}) {
            for (int page = 0; page < settings::PageCount; ++page)
                QTest::addRow("%s by %s", qPrintable(titles[page]), qPrintable(way)) << page << way;
        }
    }
    void pageFollowsTheChosenEntry()
    {
        QFETCH(int, page);
        QFETCH(QString, way);
        settings* dialog = open();
        QTRY_VERIFY(dialog->isVisible() && !dialog->isAnimating());
        QListView* list = dialog->pageList();
        // The starting page must differ from the target, or the test would pass without the choice
        // doing anything. Page 0 starts from page 5, and the others start from page 0.
        const int from = page == settings::General ? int(settings::Impressum) : int(settings::General);
        choosePage(dialog, from);
        QCOMPARE(dialog->pageStack()->currentIndex(), from);
        const QModelIndex entry = list->model()->index(page, 0);
        if (way == "click") {
            // visualRect is in viewport coordinates, so the click goes to the viewport and not to
            // the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
        } else if (way == "keys") {
            list->setFocus();
            // One key press moves one row: from 0 to page 3 takes three Down presses, from 5 to
            // page 0 five Up presses.
            for (int row = from; row != page; row += page > from ? 1 : -1)
                QTest::keyClick(list, page > from ? Qt::Key_Down : Qt::Key_Up);
        } else {
            QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
            QVERIFY(view && view->tableInterface());
            QAccessibleInterface* cell = view->tableInterface()->cellAt(page, 0);
            QVERIFY(cell);
            // Makes sure that the cell found by row number is the intended entry before it is
            // toggled.
            QCOMPARE(cell->text(QAccessible::Name), entry.data().toString());
            QAccessibleActionInterface* actions = cell->actionInterface();
            QVERIFY(actions);
            // Checked first so that a missing action is reported here and not as a page that
            // failed to change.
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            actions->doAction(QAccessibleActionInterface::toggleAction());
            QVERIFY(cell->state().selected);
        }
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{entry});
        QCOMPARE(dialog->pageStack()->currentIndex(), page);
        // Toggle moves only the selection, so for that way this holds only if the dialog brings
        // the current entry along.
        QCOMPARE(list->currentIndex(), entry);
        QWidget* const pages[] = {dialog->generalTab(),  dialog->stationsTab(), dialog->recordingTab(),
                                  dialog->podcastsTab(), dialog->internetTab(), dialog->impressumTab()};
        QVERIFY(pages[page]);
        QCOMPARE(dialog->pageStack()->currentWidget(), pages[page]);
    }

    void impressumShowsVersionAndPlainLines()
    {
        settings* dialog = open();
        dialog->setPane(settings::Impressum);
        ImpressumTab* page = dialog->impressumTab();
        // value(0) gives a null pointer for an empty list, so missing headlines fail the check
        // below instead of reading past the end.
        auto* headline = qobject_cast<QLabel*>(page->headlines().value(0));
        QVERIFY(headline);
        QCOMPARE(headline->text(), QStringLiteral("Halvana-Recorder 4.00.9"));
        auto* first = qobject_cast<QLabel*>(page->lines().value(0));
        QCOMPARE(first->text(), QStringLiteral("Kontakt zu kalvoro"));
        QCOMPARE(page->lines().size(), 9);
        // The body keeps the plain look until the first theme change.
        QVERIFY(first->styleSheet().isEmpty() || first->styleSheet() != QLatin1String(kDarkSheet));
        // The signal is sent directly with the theme still dark, so the lines take the dark sheet
        // without any setting having changed.
        emit dialog->themeChanged();
        QCOMPARE(first->styleSheet(), QString::fromLatin1(kDarkSheet));
    }

    void returnDoesNothingEscCloses()
    {
        // The QPointer turns null when the dialog is destroyed, which lets the test tell a
        // destroyed dialog from one that is merely hidden.
        QPointer<settings> dialog = open();
        QTRY_VERIFY(dialog->isVisible() && !dialog->isAnimating());
        QSignalSpy shrinking(dialog.data(), &popupWnd::shrinking);
        // The keys go to the host and not to the dialog, so the dialog has to react to keys
        // pressed in the window beneath it.
        QTest::keyClick(&host, Qt::Key_Return);
        QTest::keyClick(&host, Qt::Key_Enter);
        QCOMPARE(shrinking.size(), 0);
        QVERIFY(dialog);

        QTest::keyClick(&host, Qt::Key_Escape);
        QCOMPARE(shrinking.size(), 1);
        QTRY_VERIFY(dialog.isNull());
        // With the global pointer cleared, the next request for the dialog builds a new one; the
        // checks on the fresh dialog below depend on that.
        QVERIFY(g_settings == nullptr);

        // With no dialog the store announces nothing, and a new dialog starts afresh.
        settingsBase::setTheme(QStringLiteral("Light"));
        settingsBase::SetIsPlus(true);
        QCOMPARE(shell.themeChanges, 0);
        QCOMPARE(shell.plusChanges, 0);
        QVERIFY(!AppHooks::instance()->settingsDialogOpen());
        settings* fresh = open();
        // The theme was changed while no dialog existed, so the new one must read it from the
        // settings when it builds its page.
        QVERIFY(fresh->generalTab()->lightRadio()->isChecked());
        QCOMPARE(fresh->pageStack()->count(), 1);
    }

    // The counterpart of the closed case in returnDoesNothingEscCloses: with a dialog open the
    // same setter is announced once, and not as a theme change.
    void plusChangeReachesTheWindow()
    {
        open();
        settingsBase::SetIsPlus(false);
        QCOMPARE(shell.plusChanges, 1);
        QCOMPARE(shell.themeChanges, 0);
    }

    void zoom_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<bool>("closeEarly");
        QTest::addColumn<QString>("label");
        // inEffect is the zoom used by the running program, stored is the saved text and restyles
        // is how often the window was restyled. They part when the dialog closes before the save.
        QTest::addColumn<int>("inEffect");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("restyles");

        // A click moves the zoom by 5, so two give 100 + 5 + 5 = 110. Both fall within one delay
        // and lead to a single save and a single restyle.
        QTest::newRow("two quick plus") << 100 << "++" << false << "110 Prozent" << 110 << "110" << 1;
        QTest::newRow("three quick, last wins") << 100 << "+++" << false << "115 Prozent" << 115 << "115" << 1;
        QTest::newRow("minus at 40 stays 40") << 40 << "-" << false << "40 Prozent" << 40 << "40" << 1;
        // 43 - 5 would be 38, which is below the minimum, so the result is raised to 40.
        QTest::newRow("minus to the floor") << 43 << "-" << false << "40 Prozent" << 40 << "40" << 1;
        QTest::newRow("no upper limit") << 300 << "+" << false << "305 Prozent" << 305 << "305" << 1;
        // Closing drops the pending save: 110 stays in effect for this run, but nothing is stored
        // and nothing restyled.
        QTest::newRow("closed before the delay") << 100 << "++" << true << "110 Prozent" << 110 << "" << 0;
    }

    void zoom()
    {
        QFETCH(int, start);
        QFETCH(QString, clicks);
        QFETCH(bool, closeEarly);
        QFETCH(QString, label);
        QFETCH(int, inEffect);
        QFETCH(QString, stored);
        QFETCH(int, restyles);

        settingsBase::setZoomFactor(start); // no dialog yet: nothing stored
        QPointer<settings> dialog = open();
        GeneralTab* page = dialog->generalTab();
        QCOMPARE(page->zoomLabel()->text(), QStringLiteral("%1 Prozent").arg(start));
        QSignalSpy restyled(dialog.data(), &settings::themeChanged);

        for (QChar c : clicks) {
            const int before = settingsBase::getZoomFactor();
            (c == QLatin1Char('+') ? page->zoomInButton() : page->zoomOutButton())->click();
            // The label and the zoom follow at once.
            QCOMPARE(page->zoomLabel()->text(), QStringLiteral("%1 Prozent").arg(settingsBase::getZoomFactor()));
            // A click must change the zoom unless it already stands at the minimum, as in the row
            // that starts at 40.
            QVERIFY(settingsBase::getZoomFactor() != before || before == GeneralTab::kMinimumZoom);
        }
        QCOMPARE(page->zoomLabel()->text(), label);
        QCOMPARE(settingsBase::getZoomFactor(), inEffect);
        // Before the delay has passed nothing may be stored. The qualifier is needed because the
        // fetched variable of the same name hides the function.
        QCOMPARE(SettingsTest::stored("gn_getZoomFactor"), QString());
        if (closeEarly)
            dialog->close();

        QVERIFY(passDelay(settingsBase::DelayedZoomMs + 50));
        if (closeEarly)
            QTRY_VERIFY(dialog.isNull());
        QCOMPARE(SettingsTest::stored("gn_getZoomFactor"), stored);
        QCOMPARE(restyled.size(), restyles);
        QCOMPARE(shell.themeChanges, restyles);
        QCOMPARE(settingsBase::getZoomFactor(), inEffect);
    }

    // The open dialog follows a zoom change in both directions: once the clicks pause it has the
    // size a dialog opened at the new zoom has, not the old zoom's with empty room or cut pages.
    void followsTheZoomBothWays_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("there");
        QTest::addColumn<QString>("back");
        QTest::newRow("up, then down") << 100 << "+++"
                                       << "---";
        QTest::newRow("down, then up") << 115 << "---"
                                       << "+++";
    }

    void followsTheZoomBothWays()
    {
        QFETCH(int, start);
        QFETCH(QString, there);
        QFETCH(QString, back);
        host.resize(1200, 900);
        // The zoom reached after the first three clicks: 100 + 3 * 5 = 115, or 115 - 3 * 5 = 100.
        const int other = start == 100 ? 115 : 100;
        QMap<int, QSize> fresh;
        for (int zoom : {start, other}) {
            settingsBase::setZoomFactor(zoom);
            QPointer<settings> d = open();
            QTRY_VERIFY(d->isVisible() && !d->isAnimating());
            fresh[zoom] = d->size();
            // The dialog has to be gone before the next round, or open() would return this one at
            // its old size.
            closeAll();
        }
        // If both zooms gave the same size, the size checks below would pass even for a dialog
        // that never resized.
        QVERIFY2(fresh[115].width() > fresh[100].width() && fresh[115].height() > fresh[100].height(),
                 qPrintable(QStringLiteral("%1x%2").arg(fresh[115].width()).arg(fresh[115].height())));

        settingsBase::setZoomFactor(start);
        QPointer<settings> dialog = open();
        QTRY_VERIFY(dialog->isVisible() && !dialog->isAnimating());
        QCOMPARE(dialog->size(), fresh[start]);
        for (const QString& clicks : {there, back}) {
            for (QChar c : clicks)
                (c == QLatin1Char('+') ? dialog->generalTab()->zoomInButton() : dialog->generalTab()->zoomOutButton())
                    ->click();
            const int zoom = settingsBase::getZoomFactor();
            QVERIFY(passDelay(settingsBase::DelayedZoomMs + 50));
            QTRY_COMPARE(dialog->size(), fresh[zoom]);
            // The dialog must stay centred after resizing. Two pixels over both axes together
            // leave room for rounding with odd sizes.
            QVERIFY((dialog->geometry().center() - host.rect().center()).manhattanLength() <= 2);
            QCOMPARE(dialog->font().pixelSize(), PlayerMainBase::scaleToSystem(14));
        }
        QCOMPARE(settingsBase::getZoomFactor(), start);
        host.resize(800, 600);
    }

    void lightThemeRestylesDialogAndEveryBuiltPage()
    {
        settings* dialog = open();
        // Builds all six pages first, so that the theme change has to reach each of them; one
        // control per page is then checked.
        dialog->setPane(settings::Impressum);
        QCOMPARE(dialog->styleSheet(), QString::fromLatin1(kDarkSheet));

        dialog->generalTab()->lightRadio()->click();
        QCOMPARE(SettingsTest::stored("gn_getTheme"), QStringLiteral("Light"));
        QCOMPARE(shell.themeChanges, 1);
        const QString light = QString::fromLatin1(kLightSheet);
        QCOMPARE(dialog->styleSheet(), light);
        QCOMPARE(dialog->titleLabel()->styleSheet(), light);
        // The list's sheet is not the plain theme sheet, so only its border in the theme colour is
        // looked for.
        QVERIFY(dialog->pageList()->styleSheet().contains(QLatin1String("border: 2px solid #1080f0")));
        QCOMPARE(dialog->generalTab()->zoomInButton()->styleSheet(), light);
        QCOMPARE(dialog->stationsTab()->bigBufferBox()->styleSheet(), light);
        QCOMPARE(dialog->recordingTab()->formatBox()->styleSheet(), light);
        QCOMPARE(dialog->podcastsTab()->noneRadio()->styleSheet(), light);
        QCOMPARE(dialog->internetTab()->proxyBox()->styleSheet(), light);
        QCOMPARE(dialog->impressumTab()->lines().value(0)->styleSheet(), light);

        dialog->generalTab()->darkRadio()->click();
        QCOMPARE(SettingsTest::stored("gn_getTheme"), QStringLiteral("Dark"));
        QCOMPARE(dialog->recordingTab()->formatBox()->styleSheet(), QString::fromLatin1(kDarkSheet));
        QCOMPARE(shell.themeChanges, 2);
    }

    void styleItemSheetAndFont_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("dark 14") << "Dark" << 14 << kDarkSheet;
        QTest::newRow("dark 18") << "Dark" << 18 << kDarkSheet;
        QTest::newRow("light 16") << "Light" << 16 << kLightSheet;
        // Only the name "Dark" gives the dark sheet in these rows; a name that is no theme falls
        // back to light.
        QTest::newRow("unknown theme is light") << "Blau" << 12 << kLightSheet;
    }

    void styleItemSheetAndFont()
    {
        QFETCH(QString, theme);
        QFETCH(int, pixels);
        QFETCH(QString, sheet);
        settingsBase::setTheme(theme);
        QWidget widget;
        settings::styleItem(&widget, pixels);
        QCOMPARE(widget.styleSheet(), sheet);
        QCOMPARE(widget.font().pixelSize(), PlayerMainBase::scaleToSystem(pixels));
        QCOMPARE(widget.font().pixelSize(), pixels); // zoom 100 at the stated 96 dpi: 1:1
        // A null widget must be accepted. There is nothing to compare, the call just has to
        // return.
        settings::styleItem(nullptr, pixels);
    }

    void everyControlHasAnAccessibleName()
    {
        settings* dialog = open();
        dialog->setPane(settings::Impressum);
        // The search covers all levels below the dialog, and with all pages built it reaches the
        // controls of every page.
        const auto widgets = dialog->findChildren<QWidget*>();
        for (QWidget* w : widgets) {
            const bool clickable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)
                                   || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
            if (!clickable || insideComboBox(w))
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(w);
            // A button may be named by its visible text. Other controls, and buttons without text,
            // need an accessible name of their own.
            const QString name = w->accessibleName().isEmpty() && button ? button->text() : w->accessibleName();
            QVERIFY2(!name.isEmpty(), qPrintable(w->objectName() + QLatin1Char(' ') + w->metaObject()->className()));
        }
    }
};

// The class is declared in a .cpp, so the moc output has to be included after it for Q_OBJECT to
// link.
HALVANA_TEST_MAIN_GUI(tst_settingsDialog)
#include "tst_settingsDialog.moc"
