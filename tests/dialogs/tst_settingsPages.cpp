/*
 * Checks the controls on the dialog's pages against the settings they write and read back. Data
 * rows pick a control by a name that is looked up in a table of actions; the test runs the action
 * on an open dialog and compares the stored row, the value in use and what the page shows. A
 * second group holds the store locked, as another process would, and tells apart changes that are
 * refused and go back from text that waits and is stored later. Pages have to be built before
 * their controls are used, which openAllPages takes care of. The fixture's host, shell counters,
 * folder chooser and hooks are shared by the tests, so a test that swaps the hooks has to put them
 * back.
 */
#include "SettingsTestBase.h"
#include "base/Globals.h"
#include "data/StoreBusy.h"
#include "dialogs/GeneralTab.h"
#include "dialogs/InternetTab.h"
#include "dialogs/PodcastsTab.h"
#include "dialogs/RecordingTab.h"
#include "dialogs/StationsTab.h"
#include "kit/Label.h"
#include "kit/LineEdit.h"
#include "support/StoreLock.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

#include <functional>

using namespace SettingsTest;

namespace {
using Action = std::function<void(settings*)>;

// Replaces the text as a user would: empty the field, then one key press per character, so the
// page sees each intermediate text and not just the final one. The field has to be enabled, so
// callers tick the box that governs it first.
void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// What a user does to one control, by name.
QMap<QString, Action> actions()
{
    // The keys are the texts used in the action column of controlStoresKeyAndValue_data, so
    // renaming one means changing both places. Each lambda looks its control up when it runs and
    // therefore needs a dialog whose pages are built.
    QMap<QString, Action> a;
    // click() flips whatever state the box has. "Untick" is true only because autostart is on by
    // default, so these names hold for a dialog opened on an empty table.
    a["untick autostart"] = [](settings* d) { d->generalTab()->autostartBox()->click(); };
    a["tick tray"] = [](settings* d) { d->generalTab()->trayBox()->click(); };
    a["untick updates"] = [](settings* d) { d->generalTab()->updatesBox()->click(); };
    a["light radio"] = [](settings* d) { d->generalTab()->lightRadio()->click(); };
    // The dark theme is already chosen, so the radio's state does not change here; the click alone
    // has to store the value.
    a["dark radio again"] = [](settings* d) { d->generalTab()->darkRadio()->click(); };
    a["untick play on start"] = [](settings* d) { d->stationsTab()->playRecentBox()->click(); };
    a["tick big buffer"] = [](settings* d) { d->stationsTab()->bigBufferBox()->click(); };
    a["tick http streaming"] = [](settings* d) { d->stationsTab()->httpStreamBox()->click(); };
    // Selects the item with exactly this text. The text must match an item, since a box that is
    // not editable ignores an unknown one.
    a["Anfang -10 Min"] = [](settings* d) { d->recordingTab()->startBox()->setCurrentText("-10 Min"); };
    a["Anfang -60 Min"] = [](settings* d) { d->recordingTab()->startBox()->setCurrentText("-60 Min"); };
    a["Ende 15 Min"] = [](settings* d) { d->recordingTab()->endBox()->setCurrentText("15 Min"); };
    a["format MP3"] = [](settings* d) { d->recordingTab()->formatBox()->setCurrentText("MP3"); };
    // WAV is the default. Going through MP3 first makes the second choice a real change, which the
    // page then has to store.
    a["format WAV after MP3"] = [](settings* d) {
        d->recordingTab()->formatBox()->setCurrentText("MP3");
        d->recordingTab()->formatBox()->setCurrentText("WAV");
    };
    a["Super Qualitaet | VBR"] = [](settings* d) {
        // The quality row is hidden while the format is WAV, but its box can still be set from
        // code, so no format change is needed first.
        d->recordingTab()->qualityBox()->setCurrentText("Super Qualitaet | VBR");
    };
    a["Beste Qualitaet"] = [](settings* d) { d->recordingTab()->qualityBox()->setCurrentText("Beste Qualitaet"); };
    a["alle 30 min"] = [](settings* d) { d->recordingTab()->autoCutBox()->setCurrentText("alle 30 min"); };
    a["alle 90 min"] = [](settings* d) { d->recordingTab()->autoCutBox()->setCurrentText("alle 90 min"); };
    a["title first"] = [](settings* d) {
        d->recordingTab()->namingBox()->setCurrentText("Titel der Aufnahme - JJJJ-MM-TT");
    };
    a["type recording folder"] = [](settings* d) { type(d->recordingTab()->folderEdit(), "/srv/aufnahmen"); };
    a["podcasts: first radio"] = [](settings* d) { d->podcastsTab()->newestRadio()->click(); };
    a["podcasts: second radio"] = [](settings* d) { d->podcastsTab()->allRadio()->click(); };
    a["podcasts: third radio"] = [](settings* d) { d->podcastsTab()->noneRadio()->click(); };
    a["type podcast folder"] = [](settings* d) { type(d->podcastsTab()->folderEdit(), "/srv/podcasts"); };
    a["tick proxy"] = [](settings* d) { d->internetTab()->proxyBox()->click(); };
    a["type proxy address"] = [](settings* d) {
        // The address field is enabled only while the proxy box is ticked, so the box comes first.
        d->internetTab()->proxyBox()->click();
        type(d->internetTab()->addressEdit(), "proxy.example");
    };
    a["type proxy port"] = [](settings* d) {
        d->internetTab()->proxyBox()->click();
        type(d->internetTab()->portEdit(), "3128");
    };
    // Typing one character and deleting it leaves a stored empty text, which is not the same as
    // having no row at all.
    a["clear proxy address"] = [](settings* d) {
        d->internetTab()->proxyBox()->click();
        type(d->internetTab()->addressEdit(), "x");
        QTest::keyClick(d->internetTab()->addressEdit(), Qt::Key_Backspace);
    };
    a["tick auth"] = [](settings* d) { d->internetTab()->authBox()->click(); };
    a["type user name"] = [](settings* d) {
        d->internetTab()->authBox()->click();
        type(d->internetTab()->userEdit(), "anna");
    };
    // The second click must write "0" and not just drop the row, so the setting is known to have
    // been switched off.
    a["tick and untick proxy"] = [](settings* d) {
        d->internetTab()->proxyBox()->click();
        d->internetTab()->proxyBox()->click();
    };
    return a;
}

// The one button of the dialog with this text.
QAbstractButton* button(QWidget* dialog, const QString& text)
{
    // Collects all matches instead of stopping at the first. The result is null for no match and
    // also for two or more, so an ambiguous text fails in the caller and cannot toggle the wrong
    // button.
    QList<QAbstractButton*> found;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text)
            found.append(b);
    return found.size() == 1 ? found.first() : nullptr;
}

// What a screen reader does: the control's accessible Toggle action, which sends no click.
void accessibleToggle(QAbstractButton* control)
{
    // QVERIFY in a helper only leaves the helper and not the test that called it. A caller that
    // goes on working afterwards has to ask QTest::currentTestFailed() itself.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    QVERIFY(iface && iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// A change of one control while the other process holds the store, and what the page shows of
// that setting (the control and the value in use).
struct Refusable
{
    // Performs the change. It runs twice in refusedWritesGoBack, first with the store locked and
    // then with it free, so it has to work again from the state that a refusal restores.
    Action act;
    // Joins control states and values in use into one text. Comparing that text before and after
    // shows at once whether any part was left in the wrong state.
    std::function<QString(settings*)> shown;
    // The row that the change writes when the store accepts it.
    QString key;
};

// The zoom entry keeps a reference to the shell, so the shell has to outlive the returned map.
QMap<QString, Refusable> refusable(FakeChooser& chooser, CountingShell& shell)
{
    auto checked = [](QAbstractButton* b) { return QString::number(b->isChecked()); };
    QMap<QString, Refusable> r;
    r["light radio"] = {[](settings* d) { d->generalTab()->lightRadio()->click(); },
                        [checked](settings* d) {
                            // With the dark theme this reads "01 Dark #f5a774" and after the
                            // change "10 Light #1080f0". A refused change has to restore the
                            // radios, the theme name and the active colour together.
                            return checked(d->generalTab()->lightRadio()) + checked(d->generalTab()->darkRadio()) + ' '
                                   + settingsBase::getTheme() + ' ' + schriftSelect.name();
                        },
                        "gn_getTheme"};
    r["format MP3"] = {[](settings* d) { d->recordingTab()->formatBox()->setCurrentText("MP3"); },
                       [](settings* d) {
                           return d->recordingTab()->formatBox()->currentText() + ' '
                                  + QString::number(d->recordingTab()->qualityBox()->isVisibleTo(d));
                       },
                       "re_getFormat"};
    r["tick tray"] = {[](settings* d) { d->generalTab()->trayBox()->click(); },
                      [checked](settings* d) { return checked(d->generalTab()->trayBox()); }, "gn_getMinimizeToTray"};
    r["podcasts: third radio"] = {[](settings* d) { d->podcastsTab()->noneRadio()->click(); },
                                  [checked](settings* d) {
                                      // One digit per radio: the default reads "100" and the third
                                      // choice "001". A text such as "000" would show that a
                                      // refusal left no radio chosen.
                                      return checked(d->podcastsTab()->newestRadio())
                                             + checked(d->podcastsTab()->allRadio())
                                             + checked(d->podcastsTab()->noneRadio());
                                  },
                                  "po_getAutodownloadPodcasts"};
    r["tick proxy"] = {[](settings* d) { d->internetTab()->proxyBox()->click(); },
                       [checked](settings* d) {
                           // The second digit is the enabled state of the address field. After a
                           // refusal the box must be unticked and the field disabled again, so the
                           // text goes back to "00".
                           return checked(d->internetTab()->proxyBox())
                                  + QString::number(d->internetTab()->addressEdit()->isEnabled());
                       },
                       "in_getUseProxy"};
    r["zoom in"] = {[&shell](settings* d) {
                        // The deferred save restyles the window, stored or not.
                        const int restyled = shell.themeChanges;
                        // The save runs only after the zoom delay. Waiting for the restyle makes
                        // sure that the caller reads the page after the save was tried and not
                        // while the new zoom is still showing.
                        d->generalTab()->zoomInButton()->click();
                        QTRY_VERIFY(shell.themeChanges > restyled);
                    },
                    [](settings* d) {
                        // Reads "100 Prozent 100" at the default and "105 Prozent 105" after one
                        // step, so a label that disagrees with the zoom in use is noticed.
                        return d->generalTab()->zoomLabel()->text() + ' '
                               + QString::number(settingsBase::getZoomFactor());
                    },
                    "gn_getZoomFactor"};
    return r;
}

// The window's hooks, with the messages they showed.
class TellingHooks : public GuiHooks
{
public:
    using GuiHooks::GuiHooks;
    // Keeps the texts in the order shown, repeats included, so a test can check how often the user
    // was told as well as what.
    QStringList messages;
    void showMessage(const QString& title, const QString& text, int type, int timeoutSec) override
    {
        // Records the text and then passes the call on, so the message is still shown in the usual
        // way.
        messages << text;
        GuiHooks::showMessage(title, text, type, timeoutSec);
    }
};

// The text colour of each theme.
QString themeColour(const QString& theme)
{
    // Every name but "Light" gives the dark colour here, the reverse of the fallback in the
    // settings themselves. The tests pass only "Light" and "Dark", for which both agree.
    return QLatin1String(theme == QLatin1String("Light") ? "#1080f0" : "#f5a774");
}
}

class tst_settingsPages
    : public QObject
    , protected SettingsFixture
{
    Q_OBJECT

    settings* openAllPages()
    {
        settings* dialog = open();
        // Selecting the last page makes the dialog build all pages before it. It also leaves that
        // page in front, so a test that needs another page visible has to select it.
        dialog->setPane(settings::Impressum);
        // A widget gets real keyboard focus only in an active window, and the typing helper sets
        // the focus before it sends keys.
        dialog->activateWindow();
        return dialog;
    }

private slots:
    void initTestCase() { baseInitTestCase(); }
    void cleanupTestCase() { baseCleanupTestCase(); }
    void init() { baseInit(); }
    void cleanup() { closeAll(); }

    void controlStoresKeyAndValue_data()
    {
        // action is a key of the table built by actions(). The value column holds text throughout,
        // since numbers and switches are stored as text too.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("autostart") << "untick autostart"
                                   << "gn_playerAutostart"
                                   << "0";
        QTest::newRow("tray") << "tick tray"
                              << "gn_getMinimizeToTray"
                              << "1";
        QTest::newRow("updates") << "untick updates"
                                 << "gn_getUpdateInfo"
                                 << "0";
        QTest::newRow("light") << "light radio"
                               << "gn_getTheme"
                               << "Light";
        QTest::newRow("dark, already chosen") << "dark radio again"
                                              << "gn_getTheme"
                                              << "Dark";
        QTest::newRow("play on start") << "untick play on start"
                                       << "gn_getPlayOnStart"
                                       << "0";
        QTest::newRow("big buffer") << "tick big buffer"
                                    << "gn_getUseBigBuffer"
                                    << "1";
        QTest::newRow("http streaming") << "tick http streaming"
                                        << "gn_getUseHttpStreaming"
                                        << "1";
        // The box stores the position of the item and not its minutes: "-10 Min" is item 6.
        // Inserting or reordering items would change the meaning of values already stored.
        QTest::newRow("start index, not minutes") << "Anfang -10 Min"
                                                  << "re_getExtendStart"
                                                  << "6";
        QTest::newRow("start last") << "Anfang -60 Min"
                                    << "re_getExtendStart"
                                    << "9";
        QTest::newRow("end index") << "Ende 15 Min"
                                   << "re_getExtendEnd"
                                   << "7";
        QTest::newRow("format mp3") << "format MP3"
                                    << "re_getFormat"
                                    << "MP3";
        QTest::newRow("format wav") << "format WAV after MP3"
                                    << "re_getFormat"
                                    << "WAV";
        // Counted from 0, plain and VBR items alternate, which makes "Super Qualitaet | VBR" item
        // 3.
        QTest::newRow("quality index") << "Super Qualitaet | VBR"
                                       << "re_getRecQuality"
                                       << "3";
        QTest::newRow("quality first") << "Beste Qualitaet"
                                       << "re_getRecQuality"
                                       << "0";
        QTest::newRow("auto-cut 30") << "alle 30 min"
                                     << "re_recordingAutoCut"
                                     << "4";
        QTest::newRow("auto-cut 90") << "alle 90 min"
                                     << "re_recordingAutoCut"
                                     << "6";
        QTest::newRow("naming") << "title first"
                                << "re_recordingFileNameFormat"
                                << "1";
        QTest::newRow("recording folder") << "type recording folder"
                                          << "re_getRecFolder"
                                          << "/srv/aufnahmen";
        // The podcast values do not follow the order of the radios: the first stores 1, the second
        // 2 and the third 0.
        QTest::newRow("podcasts first radio") << "podcasts: first radio"
                                              << "po_getAutodownloadPodcasts"
                                              << "1";
        QTest::newRow("podcasts second radio") << "podcasts: second radio"
                                               << "po_getAutodownloadPodcasts"
                                               << "2";
        QTest::newRow("podcasts third radio") << "podcasts: third radio"
                                              << "po_getAutodownloadPodcasts"
                                              << "0";
        QTest::newRow("podcast folder") << "type podcast folder"
                                        << "po_getPodFolder"
                                        << "/srv/podcasts";
        QTest::newRow("proxy") << "tick proxy"
                               << "in_getUseProxy"
                               << "1";
        QTest::newRow("proxy address") << "type proxy address"
                                       << "in_proxyServer"
                                       << "proxy.example";
        QTest::newRow("proxy port as text") << "type proxy port"
                                            << "in_proxyPort"
                                            << "3128";
        // Relies on the check that the row exists, because an empty value alone would look the
        // same as a missing row.
        QTest::newRow("cleared address") << "clear proxy address"
                                         << "in_proxyServer"
                                         << "";
        QTest::newRow("untick proxy") << "tick and untick proxy"
                                      << "in_getUseProxy"
                                      << "0";
        QTest::newRow("auth") << "tick auth"
                              << "in_getUseHttpAuth"
                              << "1";
        QTest::newRow("user name") << "type user name"
                                   << "in_httpAuthUser"
                                   << "anna";
    }

    void controlStoresKeyAndValue()
    {
        QFETCH(QString, action);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto all = actions();
        // Looking up an unknown name would give an empty function, and calling that throws. A
        // mistyped row is reported by its name here instead.
        QVERIFY2(all.contains(action), qPrintable(action));
        settings* dialog = openAllPages();
        all.value(action)(dialog);
        // stored() also reads as empty for a missing row, so the presence of the key is checked on
        // its own. Without this the row that expects an empty address would pass even if nothing
        // had been written.
        QVERIFY2(sysVal().contains(key), qPrintable(key));
        QCOMPARE(stored(key), value);
    }

    // Radios and check boxes apply and store their choice also when a screen reader toggles them.
    void accessibleToggleAppliesAndStores_data()
    {
        QTest::addColumn<QStringList>("toggled");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("themeChanges");

        // These texts are what button() searches for, so they have to equal the captions on the
        // pages letter for letter.
        const QString light = "Helle Darstellung";
        const QString dark = "Dunkle Darstellung";
        const QString none = "Keine Folge herunterladen";
        const QString newest = "Immer die aktuellste Folge";
        const QString all = "Alle noch nicht heruntergeladenen Folgen";
        QTest::newRow("light") << QStringList{light} << "gn_getTheme"
                               << "Light"
                               << "Light" << 1;
        // Two toggles change the theme twice, so two announcements are expected although the theme
        // ends where it began.
        QTest::newRow("light and back to dark") << QStringList{light, dark} << "gn_getTheme"
                                                << "Dark"
                                                << "Dark" << 2;
        QTest::newRow("no episode") << QStringList{none} << "po_getAutodownloadPodcasts"
                                    << "0"
                                    << "Dark" << 0;
        QTest::newRow("no episode and back to the newest") << QStringList{none, newest} << "po_getAutodownloadPodcasts"
                                                           << "1"
                                                           << "Dark" << 0;
        QTest::newRow("all missing episodes") << QStringList{all} << "po_getAutodownloadPodcasts"
                                              << "2"
                                              << "Dark" << 0;
        QTest::newRow("autostart") << QStringList{"Player in Autostart"} << "gn_playerAutostart"
                                   << "0"
                                   << "Dark" << 0;
        QTest::newRow("tray") << QStringList{"In Systemtray minimieren"} << "gn_getMinimizeToTray"
                              << "1"
                              << "Dark" << 0;
        QTest::newRow("updates") << QStringList{"Ueber Updates informieren (empfohlen)"} << "gn_getUpdateInfo"
                                 << "0"
                                 << "Dark" << 0;
        QTest::newRow("play on start") << QStringList{"Beim Playerstart zuletzt gehoerten Sender abspielen"}
                                       << "gn_getPlayOnStart"
                                       << "0"
                                       << "Dark" << 0;
        QTest::newRow("big buffer") << QStringList{"Grossen Zwischenspeicher verwenden"} << "gn_getUseBigBuffer"
                                    << "1"
                                    << "Dark" << 0;
        QTest::newRow("http streaming") << QStringList{"HTTP-Streaming aktivieren"} << "gn_getUseHttpStreaming"
                                        << "1"
                                        << "Dark" << 0;
        // The same box is toggled twice and goes on and off again, so the final value is "0".
        QTest::newRow("proxy on and off")
            << QStringList{"Proxy-Server verwenden:", "Proxy-Server verwenden:"} << "in_getUseProxy"
            << "0"
            << "Dark" << 0;
        QTest::newRow("auth") << QStringList{"Authentifizierung fuer den Internetzugriff:"} << "in_getUseHttpAuth"
                              << "1"
                              << "Dark" << 0;
    }

    void accessibleToggleAppliesAndStores()
    {
        QFETCH(QStringList, toggled);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, theme);
        QFETCH(int, themeChanges);
        settings* dialog = openAllPages();
        QAbstractButton* last = nullptr;
        for (const QString& text : toggled) {
            last = button(dialog, text);
            // Null means that no button, or more than one, carries this caption.
            QVERIFY2(last, qPrintable(text));
            const bool wasChecked = last->isChecked();
            accessibleToggle(last);
            // A failed check inside the helper does not end this test, so it is asked for here
            // before going on.
            if (QTest::currentTestFailed())
                return;
            // Holds for the radios as well, because the rows only toggle a radio that is not
            // chosen at that moment.
            QCOMPARE(last->isChecked(), !wasChecked);
        }
        QVERIFY2(sysVal().contains(key), qPrintable(key));
        QCOMPARE(stored(key), value);
        // The theme is applied at once: its colours, the window and the page restyled.
        QCOMPARE(settingsBase::getTheme(), theme);
        QCOMPARE(schriftSelect.name(), themeColour(theme));
        QCOMPARE(shell.themeChanges, themeChanges);
        // The control that was toggled last must itself carry the colour of the resulting theme,
        // which shows that its page was restyled.
        QVERIFY(last->styleSheet().contains(themeColour(theme)));
    }

    // Every way of choosing a theme radio applies it once; a click on the chosen one applies it again.
    void themeRadioAppliesOncePerChoice_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("theme");
        QTest::newRow("click") << "Helle Darstellung"
                               << "click"
                               << "Light";
        QTest::newRow("mouse") << "Helle Darstellung"
                               << "mouse"
                               << "Light";
        QTest::newRow("space key") << "Helle Darstellung"
                                   << "space"
                                   << "Light";
        QTest::newRow("accessible toggle") << "Helle Darstellung"
                                           << "toggle"
                                           << "Light";
        // Dark is the default, so this radio is already chosen and stays so. The click must still
        // store and apply the theme once.
        QTest::newRow("click on the chosen radio") << "Dunkle Darstellung"
                                                   << "click"
                                                   << "Dark";
        QTest::newRow("mouse on the chosen radio") << "Dunkle Darstellung"
                                                   << "mouse"
                                                   << "Dark";
    }

    void themeRadioAppliesOncePerChoice()
    {
        QFETCH(QString, radio);
        QFETCH(QString, way);
        QFETCH(QString, theme);
        settings* dialog = openAllPages();
        // openAllPages leaves the last page in front. The mouse and key rows need the radio on
        // screen, so its own page is brought forward.
        dialog->setPane(settings::General);
        QAbstractButton* control = button(dialog, radio);
        QVERIFY2(control, qPrintable(radio));
        QTRY_VERIFY(control->isVisible());
        if (way == QLatin1String("click"))
            control->click();
        else if (way == QLatin1String("mouse")) // on the round indicator at the left
            QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(6, control->height() / 2));
        else if (way == QLatin1String("space"))
            QTest::keyClick(control, Qt::Key_Space);
        else
            accessibleToggle(control);
        QVERIFY(control->isChecked());
        QCOMPARE(stored("gn_getTheme"), theme);
        QCOMPARE(schriftSelect.name(), themeColour(theme));
        // A click on an unchosen radio makes Qt report both a click and a change of state. A page
        // that applied the theme for each of them would count 2 here.
        QCOMPARE(shell.themeChanges, 1);
    }

    void defaultsOnAnEmptyTable()
    {
        // The table starts empty, so what the controls show now are the defaults that the settings
        // supply.
        settings* dialog = openAllPages();
        GeneralTab* general = dialog->generalTab();
        QVERIFY(general->autostartBox()->isChecked());
        QVERIFY(!general->trayBox()->isChecked());
        QVERIFY(general->updatesBox()->isChecked());
        QVERIFY(general->darkRadio()->isChecked());
        QVERIFY(!general->lightRadio()->isChecked());
        QCOMPARE(general->zoomLabel()->text(), QStringLiteral("100 Prozent"));
        QVERIFY(!general->zoomLabel()->isEnabled());

        StationsTab* stations = dialog->stationsTab();
        QVERIFY(stations->playRecentBox()->isChecked());
        QVERIFY(!stations->bigBufferBox()->isChecked());
        QVERIFY(!stations->httpStreamBox()->isChecked());

        RecordingTab* recording = dialog->recordingTab();
        QCOMPARE(recording->startBox()->currentText(), QStringLiteral("0 Min"));
        QCOMPARE(recording->endBox()->currentText(), QStringLiteral("0 Min"));
        QCOMPARE(recording->formatBox()->currentText(), QStringLiteral("WAV"));
        QCOMPARE(recording->qualityBox()->currentText(), QStringLiteral("Hohe Qualitaet | VBR"));
        // This is the description of quality item 5, the default.
        QCOMPARE(recording->qualityLabel()->text(), QStringLiteral("128 kbit/s, 44kHz | VBR"));
        QCOMPARE(recording->autoCutBox()->currentText(), QStringLiteral("Nicht schneiden"));
        QCOMPARE(recording->namingBox()->currentText(), QStringLiteral("JJJJ-MM-TT - Titel der Aufnahme"));
        // Asks whether the row was hidden itself. isVisible() would be false anyway, because
        // another page of the stack is in front.
        QVERIFY(recording->qualityBox()->isHidden());
        QVERIFY(recording->qualityLabel()->isHidden());
        QCOMPARE(recording->folderEdit()->text(), documents("Aufnahmen"));
        // The default folder must exist on disk by the time the page shows its path, not just be
        // suggested.
        QVERIFY(QFileInfo(documents("Aufnahmen")).isDir());

        PodcastsTab* podcasts = dialog->podcastsTab();
        QVERIFY(podcasts->newestRadio()->isChecked());
        QVERIFY(!podcasts->allRadio()->isChecked() && !podcasts->noneRadio()->isChecked());
        QCOMPARE(podcasts->folderEdit()->text(), documents("Podcasts"));
        QVERIFY(QFileInfo(documents("Podcasts")).isDir());

        InternetTab* internet = dialog->internetTab();
        QVERIFY(!internet->proxyBox()->isChecked());
        QVERIFY(!internet->authBox()->isChecked());
        for (LineEdit* edit :
             {internet->addressEdit(), internet->portEdit(), internet->userEdit(), internet->passwordEdit()}) {
            QVERIFY(edit->text().isEmpty());
            // The four fields are disabled because both boxes that govern them are unticked.
            QVERIFY(!edit->isEnabled());
        }
        QCOMPARE(internet->addressEdit()->hintText, QStringLiteral("Adresse"));
        QCOMPARE(internet->passwordEdit()->hintText, QStringLiteral("Passwort"));
    }

    void storedValuesAreShown()
    {
        // Each value differs from its default, so a control that ignored the store would show up.
        // Two of them fit no choice on the page: 12 for the auto-cut box and 7 for the podcast
        // mode.
        for (const auto& kv : QList<QPair<QString, QString>>{{"gn_playerAutostart", "0"},
                                                             {"gn_getMinimizeToTray", "1"},
                                                             {"gn_getTheme", "Light"},
                                                             {"re_getExtendStart", "6"},
                                                             {"re_getFormat", "MP3"},
                                                             {"re_getRecQuality", "3"},
                                                             {"re_recordingAutoCut", "12"},
                                                             {"po_getAutodownloadPodcasts", "7"},
                                                             {"in_getUseProxy", "1"},
                                                             {"in_proxyServer", "proxy.example"}})
            Database::SetDBSettings(kv.first, kv.second);
        // The rows were written past the settings class, which may still hold values it read
        // earlier. Dropping its caches makes the dialog see the new rows.
        settingsBase::resetCaches();
        settings* dialog = openAllPages();
        QVERIFY(!dialog->generalTab()->autostartBox()->isChecked());
        QVERIFY(dialog->generalTab()->trayBox()->isChecked());
        QVERIFY(dialog->generalTab()->lightRadio()->isChecked());
        RecordingTab* recording = dialog->recordingTab();
        QCOMPARE(recording->startBox()->currentText(), QStringLiteral("-10 Min"));
        QCOMPARE(recording->qualityBox()->currentText(), QStringLiteral("Super Qualitaet | VBR"));
        QVERIFY(!recording->qualityBox()->isHidden());
        QVERIFY(!recording->qualityLabel()->isHidden());
        // An index outside the items leaves the box empty.
        QCOMPARE(recording->autoCutBox()->currentIndex(), -1);
        PodcastsTab* podcasts = dialog->podcastsTab();
        // The radios stand for the values 1, 2 and 0. A stored 7 matches none of them, so none may
        // be checked, not even the default.
        QVERIFY(!podcasts->newestRadio()->isChecked() && !podcasts->allRadio()->isChecked()
                && !podcasts->noneRadio()->isChecked());
        QVERIFY(dialog->internetTab()->addressEdit()->isEnabled());
        QCOMPARE(dialog->internetTab()->addressEdit()->text(), QStringLiteral("proxy.example"));
        // Showing an unknown value must not write it back as something else: the row still holds
        // 12 although the box shows nothing.
        QCOMPARE(stored("re_recordingAutoCut"), QStringLiteral("12"));
    }

    void qualityLabel_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("label");
        // The rows are named after the item's position. Position 5 has no row because it is
        // already chosen when the page opens; defaultsOnAnEmptyTable checks its text.
        QTest::newRow("0") << "Beste Qualitaet"
                           << "0"
                           << "256 kbit/s, 48kHz";
        QTest::newRow("1") << "Beste Qualitaet | VBR"
                           << "1"
                           << "256 kbit/s, 48kHz | VBR";
        QTest::newRow("2") << "Super Qualitaet"
                           << "2"
                           << "196 kbit/s, 44kHz";
        QTest::newRow("3") << "Super Qualitaet | VBR"
                           << "3"
                           << "196 kbit/s, 44kHz | VBR";
        QTest::newRow("4") << "Hohe Qualitaet"
                           << "4"
                           << "128 kbit/s, 44kHz";
        QTest::newRow("6") << "Mittlere Qualitaet"
                           << "6"
                           << "96 kbit/s, 32kHz";
        QTest::newRow("7") << "Mittlere Qualitaet | VBR"
                           << "7"
                           << "96 kbit/s, 32kHz | VBR";
        QTest::newRow("8") << "Niedrige Qualitaet"
                           << "8"
                           << "64 kbit/s, 16kHz";
        QTest::newRow("9") << "Niedrige Qualitaet | VBR"
                           << "9"
                           << "64 kbit/s, 16kHz | VBR";
    }

    void qualityLabel()
    {
        QFETCH(QString, item);
        QFETCH(QString, index);
        QFETCH(QString, label);
        settings* dialog = openAllPages();
        RecordingTab* recording = dialog->recordingTab();
        recording->qualityBox()->setCurrentText(item);
        // Choosing an item has to do two things, store its position and update the description
        // beside the box.
        QCOMPARE(stored("re_getRecQuality"), index);
        QCOMPARE(recording->qualityLabel()->text(), label);
    }

    void formatShowsOrHidesTheQualityRow()
    {
        settings* dialog = openAllPages();
        RecordingTab* recording = dialog->recordingTab();
        recording->formatBox()->setCurrentText(QStringLiteral("MP3"));
        QVERIFY(!recording->qualityBox()->isHidden());
        QVERIFY(!recording->qualityLabel()->isHidden());
        // Item 8 differs from the default 5, so the check at the end can tell a kept choice from
        // one that was reset.
        recording->qualityBox()->setCurrentIndex(8);
        recording->formatBox()->setCurrentText(QStringLiteral("WAV"));
        QVERIFY(recording->qualityBox()->isHidden());
        QVERIFY(recording->qualityLabel()->isHidden());
        // The quality stays stored.
        QCOMPARE(stored("re_getRecQuality"), QStringLiteral("8"));
    }

    void buildingAPageStoresOnlyItsDefaults_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QStringList>("added");
        // The rows that building the recording page adds by itself. None of them is among the rows
        // the test writes beforehand.
        const QStringList recording{"re_getDefaultFolder", "re_getRecFolder", "re_getRecQuality"};
        QTest::newRow("Allgemein") << 0 << QStringList();
        QTest::newRow("Sender") << 1 << QStringList();
        QTest::newRow("Aufnahmen") << 2 << recording;
        // Pages are built in order up to the chosen one, so the additions pile up: selecting page
        // 3 also builds page 2 and brings its three rows along. Pages 4 and 5 add nothing further.
        QTest::newRow("Podcasts") << 3 << recording + QStringList{"po_getPodFolder"};
        QTest::newRow("Internet") << 4 << recording + QStringList{"po_getPodFolder"};
        QTest::newRow("Impressum") << 5 << recording + QStringList{"po_getPodFolder"};
    }

    void buildingAPageStoresOnlyItsDefaults()
    {
        QFETCH(int, pane);
        QFETCH(QStringList, added);
        // Values that differ from the defaults must not be written back either.
        for (const auto& kv : QList<QPair<QString, QString>>{{"gn_getMinimizeToTray", "1"},
                                                             {"gn_getPlayOnStart", "0"},
                                                             {"re_getExtendEnd", "4"},
                                                             {"re_getFormat", "MP3"},
                                                             {"in_getUseHttpAuth", "1"},
                                                             {"in_httpAuthUser", "anna"}})
            Database::SetDBSettings(kv.first, kv.second);
        // Taken after the rows above were written and before the dialog opens, so the difference
        // afterwards is due to building the pages alone.
        const auto before = sysVal();
        settings* dialog = open();
        dialog->setPane(pane);
        auto after = sysVal();
        for (const QString& key : added) {
            QVERIFY2(after.contains(key), qPrintable(key));
            // The expected additions are taken out again. What remains must equal the earlier
            // table in keys and values, so one comparison finds an unexpected new row, a lost row
            // and an overwritten value.
            after.remove(key);
        }
        QCOMPARE(after, before);
        if (added.contains("re_getRecQuality"))
            QCOMPARE(stored("re_getRecQuality"), QStringLiteral("5"));
        if (added.contains("po_getPodFolder"))
            QCOMPARE(stored("po_getPodFolder"), documents("Podcasts"));
    }

    void internetEditsFollowTheirBoxes()
    {
        settings* dialog = openAllPages();
        InternetTab* page = dialog->internetTab();
        page->authBox()->click();
        QVERIFY(page->userEdit()->isEnabled());
        QVERIFY(page->passwordEdit()->isEnabled());
        // Each box governs its own pair of fields; ticking authentication must leave the proxy
        // fields disabled.
        QVERIFY(!page->addressEdit()->isEnabled());
        type(page->userEdit(), "anna");
        type(page->passwordEdit(), "geheim");
        // Unticking only disables the two fields. Their texts stay, and so does the stored user
        // name, so ticking the box again does not mean typing them again.
        page->authBox()->click();
        QVERIFY(!page->userEdit()->isEnabled());
        QVERIFY(!page->passwordEdit()->isEnabled());
        QCOMPARE(page->userEdit()->text(), QStringLiteral("anna"));
        QCOMPARE(page->passwordEdit()->text(), QStringLiteral("geheim"));
        QCOMPARE(stored("in_httpAuthUser"), QStringLiteral("anna"));
        QCOMPARE(stored("in_getUseHttpAuth"), QStringLiteral("0"));
    }

    void passwordGoesToTheKeyringOnly()
    {
        settings* dialog = openAllPages();
        InternetTab* page = dialog->internetTab();
        QCOMPARE(page->passwordEdit()->echoMode(), QLineEdit::Password);
        page->authBox()->click();
        type(page->passwordEdit(), "geheim!");
        // The keyring follows every key press, so it holds the password without the field being
        // left or the dialog closed.
        QCOMPARE(TestDatabase::keyring().entries.value("in_httpAuthPass"), QStringLiteral("geheim!"));
        // The cursor stands after the last character, so this removes the "!" and leaves "geheim".
        QTest::keyClick(page->passwordEdit(), Qt::Key_Backspace);
        // The keyring ends with the last text typed.
        QCOMPARE(TestDatabase::keyring().entries.value("in_httpAuthPass"), QStringLiteral("geheim"));
        QCOMPARE(settingsBase::getHttpAuthPass(), QStringLiteral("geheim"));
        const auto rows = sysVal();
        QVERIFY(!rows.contains("in_httpAuthPass"));
        // Looks through the values of all rows, because the password could also have been written
        // under another key, which the check on the key alone would miss.
        for (const QString& value : rows)
            QVERIFY(!value.contains(QLatin1String("geheim")));

        // A new dialog shows it again, masked.
        closeAll();
        // The dialog is new, so the text it shows has to come from where the password was kept and
        // not from the old field.
        settings* again = openAllPages();
        QCOMPARE(again->internetTab()->passwordEdit()->text(), QStringLiteral("geheim"));
        QCOMPARE(again->internetTab()->passwordEdit()->echoMode(), QLineEdit::Password);
    }

    void withoutKeyringThePasswordLivesForThisRunOnly()
    {
        // Switched off before the store is opened again, so the store starts its run without a
        // keyring.
        TestDatabase::keyring().available = false;
        TestDatabase::reopen();
        settings* dialog = openAllPages();
        InternetTab* page = dialog->internetTab();
        page->authBox()->click();
        type(page->passwordEdit(), "geheim");
        // Without a keyring the password is still in use for this run; the checks below make sure
        // that neither the keyring nor the table received it.
        QCOMPARE(settingsBase::getHttpAuthPass(), QStringLiteral("geheim"));
        QVERIFY(TestDatabase::keyring().entries.isEmpty());
        QVERIFY(!sysVal().contains("in_httpAuthPass"));
        closeAll();

        // The next run (the store opened again) has no password.
        TestDatabase::reopen();
        QCOMPARE(settingsBase::getHttpAuthPass(), QString());
        QVERIFY(!sysVal().contains("in_httpAuthPass"));
    }

    // Changes made while the other process holds the store, one after another within one busy
    // spell: none is shown as made (each control goes back to the stored value, and that is the
    // value in use), and each tells the user, not only the first.
    void refusedWritesGoBack_data()
    {
        // The names are keys of the table built by refusable(). Each row mixes different kinds of
        // controls, so that one refusal follows another of a different kind.
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("theme, proxy box, format") << QStringList{"light radio", "tick proxy", "format MP3"};
        QTest::newRow("tray, podcast mode, zoom") << QStringList{"tick tray", "podcasts: third radio", "zoom in"};
    }

    void refusedWritesGoBack()
    {
        QFETCH(QStringList, changes);
        TellingHooks telling(&host);
        AppHooks::install(&telling);
        // The installed hooks are a local object. The guard is declared after them and so runs
        // before they are destroyed, also when a failed check leaves the test early; the
        // application is not left with a pointer to a dead object.
        const auto restore = qScopeGuard([this] { AppHooks::install(&hooks); });
        settings* dialog = openAllPages();
        const QMap<QString, Refusable> controls = refusable(chooser, shell);
        QMap<QString, QString> before;
        // Read before the store is locked, so these texts show the stored state that a refused
        // control has to return to.
        for (const QString& name : changes)
            before[name] = controls[name].shown(dialog);
        // Taken once the pages are built, so the defaults they write themselves are already
        // included.
        const auto rowsBefore = sysVal();

        StoreLock other;
        // From here until release() the store belongs to the other side, and a write from the
        // dialog is turned down.
        QVERIFY(other.lock());
        for (const QString& name : changes) {
            controls[name].act(dialog);
            // The next change is another action, as a user's next click comes through the event loop.
            QCoreApplication::processEvents();
            QCOMPARE(controls[name].shown(dialog), before[name]);
            // Compared with the old row and not with an empty text, since some settings may
            // already have a stored value.
            QCOMPARE(stored(controls[name].key), rowsBefore.value(controls[name].key));
        }
        QVERIFY(StoreBusy::now());
        QStringList told;
        // One message for each change: three changes give the same text three times. A single
        // message for the whole busy spell would fail the comparison.
        for (int i = 0; i < changes.size(); ++i)
            told << StoreBusy::text();
        QCOMPARE(telling.messages, told);
        QCOMPARE(sysVal(), rowsBefore);

        // Once the store is free the same changes are stored and shown.
        QVERIFY(other.release());
        telling.messages.clear();
        for (const QString& name : changes) {
            controls[name].act(dialog);
            // Proves that the actions do have an effect. Without this second round an action that
            // does nothing would pass the checks for a refusal.
            QVERIFY2(controls[name].shown(dialog) != before[name], qPrintable(name));
            QVERIFY2(stored(controls[name].key) != rowsBefore.value(controls[name].key), qPrintable(name));
        }
        QCOMPARE(telling.messages, QStringList());
    }

    // Text typed while the other process holds the store (at its full busy wait), one key press
    // at a time as a user types: no key press waits for the store, every character stays, the
    // user is told once for the edit, and the text is stored once the store is free, also after
    // the dialog closed; a dialog opened meanwhile shows the text typed.
    void typedTextWaitsForABusyStore_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::newRow("proxy address") << "proxy address"
                                       << "in_proxyServer";
        QTest::newRow("proxy port") << "proxy port"
                                    << "in_proxyPort";
        QTest::newRow("user name") << "user name"
                                   << "in_httpAuthUser";
        QTest::newRow("recording folder") << "recording folder"
                                          << "re_getRecFolder";
        QTest::newRow("podcast folder") << "podcast folder"
                                        << "po_getPodFolder";
    }

    void typedTextWaitsForABusyStore()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        // Gives the limit of 1000 ms below its meaning: a key press that waited for the store
        // would block for up to 5000 ms and clearly exceed it.
        QCOMPARE(Database::busyTimeoutMs(), 5000);
        TellingHooks telling(&host);
        AppHooks::install(&telling);
        const auto restore = qScopeGuard([this] { AppHooks::install(&hooks); });
        // Takes the dialog as an argument because the test uses two of them. The fields of the
        // first one die with it, so the field has to be looked up again in the second.
        const auto editOf = [&field](settings* d) -> QLineEdit* {
            if (field == "proxy address")
                return d->internetTab()->addressEdit();
            if (field == "proxy port")
                return d->internetTab()->portEdit();
            if (field == "user name")
                return d->internetTab()->userEdit();
            if (field == "recording folder")
                return d->recordingTab()->folderEdit();
            return d->podcastsTab()->folderEdit();
        };
        settings* dialog = openAllPages();
        // Ticked while the store is still free. The boxes enable the address, port and user
        // fields, and under the lock their own change would be refused and undone.
        dialog->internetTab()->proxyBox()->click();
        dialog->internetTab()->authBox()->click();
        QLineEdit* edit = editOf(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Clearing the field was stored while that was still possible. From this empty state on,
        // any text found in the row can only have come from the typing below.
        QCOMPARE(stored(key), QString());
        // The same text serves all five fields. The port field has to take it as well, since ports
        // are handled as plain text.
        const QString text = "/srv/x";

        StoreLock other;
        QVERIFY(other.lock());
        for (const QChar c : text) {
            QElapsedTimer took;
            took.start();
            QTest::keyClick(edit, c.toLatin1());
            // Timed for each key press, so one slow press cannot hide in the average of the six.
            QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
            // The next key press is another action, as a user's comes through the event loop.
            QCoreApplication::processEvents();
        }
        QCOMPARE(edit->text(), text);
        // Six key presses were held up, but they belong to one edit, so just one message is
        // expected. Refused boxes differ: they report each change.
        QCOMPARE(telling.messages, QStringList{StoreBusy::text()});
        QCOMPARE(stored(key), QString());
        // Closing must not discard the waiting text. The field pointer from the first dialog is
        // not used after this.
        closeAll();
        settings* again = openAllPages();
        // The table still has no text at this point, so the new dialog has to show the text that
        // is waiting to be stored.
        QCOMPARE(editOf(again)->text(), text);

        QVERIFY(other.release());
        // The waiting text is written some time after the lock is gone, not by release() itself,
        // so the test polls for it with a generous limit.
        QTRY_COMPARE_WITH_TIMEOUT(stored(key), text, 10000);
        QCOMPARE(editOf(again)->text(), text);
    }

    // A folder chosen while the store is busy is shown and waits for the store like a typed one.
    void chosenFolderWaitsForABusyStore()
    {
        TellingHooks telling(&host);
        AppHooks::install(&telling);
        const auto restore = qScopeGuard([this] { AppHooks::install(&hooks); });
        settings* dialog = openAllPages();
        // The default folder, which the page stored when it was built. It has to stay in the row
        // for as long as the lock is held.
        const QString before = stored("re_getRecFolder");
        StoreLock other;
        QVERIFY(other.lock());
        chooser.answer = "/srv/aufnahmen";
        QElapsedTimer took;
        took.start();
        dialog->recordingTab()->folderButton()->click();
        // The click covers the chooser's answer and the attempt to store it, and neither may sit
        // out the store's busy wait.
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(dialog->recordingTab()->folderEdit()->text(), QStringLiteral("/srv/aufnahmen"));
        // Unlike a refused box, the chosen folder is in use at once although the row still holds
        // the old one.
        QCOMPARE(settingsBase::getRecordingFolder(), QStringLiteral("/srv/aufnahmen"));
        QCOMPARE(stored("re_getRecFolder"), before);
        QCOMPARE(telling.messages, QStringList{StoreBusy::text()});
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(stored("re_getRecFolder"), QStringLiteral("/srv/aufnahmen"), 10000);
    }

    // A zoom the busy store refuses goes back without the window waiting for the store: its
    // deferred save gives up after a short wait, the page shows the stored zoom again, the
    // window is restyled at it, and the user is told once.
    void refusedZoomGoesBackAtOnce()
    {
        QCOMPARE(Database::busyTimeoutMs(), 5000);
        TellingHooks telling(&host);
        AppHooks::install(&telling);
        const auto restore = qScopeGuard([this] { AppHooks::install(&hooks); });
        settings* dialog = openAllPages();
        GeneralTab* page = dialog->generalTab();
        const QString label = page->zoomLabel()->text();
        const int zoom = settingsBase::getZoomFactor();
        StoreLock other;
        QVERIFY(other.lock());
        // Counted before the click, so that the wait below ends with the restyle this click causes
        // and not with an earlier one.
        const int restyled = shell.themeChanges;
        QElapsedTimer took;
        took.start();
        page->zoomInButton()->click();
        // The restyle marks the end of the deferred save. The limit is larger than the time
        // allowed below, so a slow save is reported with its measured time and not as a bare
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(shell.themeChanges > restyled, 10000);
        // The click starts the delay, so the delay is part of the measured time. The extra 1000 ms
        // is far below the store's busy wait of 5000 ms, which the save must not use up.
        QVERIFY2(took.elapsed() < settingsBase::DelayedZoomMs + 1000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(page->zoomLabel()->text(), label);
        QCOMPARE(settingsBase::getZoomFactor(), zoom);
        // The default zoom had no row before, and a refused save must not leave one behind.
        QCOMPARE(stored("gn_getZoomFactor"), QString());
        QCOMPARE(telling.messages, QStringList{StoreBusy::text()});
        QVERIFY(other.release());
    }

    void folderChooser_data()
    {
        QTest::addColumn<int>("pane");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        // An empty answer stands for a cancelled chooser. Panes 2 and 3 are the recording and
        // podcast pages, which choose the controls in the test.
        QTest::newRow("recording, cancelled") << 2 << ""
                                              << "re_getRecFolder"
                                              << "Aufnahmeordner auswaehlen";
        QTest::newRow("recording, chosen") << 2 << "/srv/rec"
                                           << "re_getRecFolder"
                                           << "Aufnahmeordner auswaehlen";
        QTest::newRow("podcasts, cancelled") << 3 << ""
                                             << "po_getPodFolder"
                                             << "Podcastordner auswaehlen";
        QTest::newRow("podcasts, chosen") << 3 << "/srv/pod"
                                          << "po_getPodFolder"
                                          << "Podcastordner auswaehlen";
    }

    void folderChooser()
    {
        QFETCH(int, pane);
        QFETCH(QString, answer);
        QFETCH(QString, key);
        QFETCH(QString, title);
        settings* dialog = openAllPages();
        LineEdit* edit = pane == 2 ? dialog->recordingTab()->folderEdit() : dialog->podcastsTab()->folderEdit();
        QPushButton* button =
            pane == 2 ? dialog->recordingTab()->folderButton() : dialog->podcastsTab()->folderButton();
        const QString before = edit->text();
        // Taken after the pages stored their default folders, so after a cancelled choice the
        // whole table can be compared.
        const auto rowsBefore = sysVal();
        // The button's accessible name and the chooser's title are expected to be the same text.
        QCOMPARE(button->accessibleName(), title);
        chooser.answer = answer;
        button->click();
        QCOMPARE(chooser.asked, 1);
        QCOMPARE(chooser.askedTitle, title);
        // The chooser must open at the folder the field shows, so the user starts from the present
        // choice.
        QCOMPARE(chooser.askedStart, before);
        if (answer.isEmpty()) {
            // Cancelling returns an empty path, which must not be taken for a folder: neither the
            // field nor any row may change.
            QCOMPARE(edit->text(), before);
            QCOMPARE(sysVal(), rowsBefore);
        } else {
            QCOMPARE(edit->text(), answer);
            // The choice is stored as soon as the chooser returns, without the user leaving the
            // field or closing the dialog.
            QCOMPARE(stored(key), answer);
        }
    }
};

HALVANA_TEST_MAIN_GUI(tst_settingsPages)
#include "tst_settingsPages.moc"
