/*
 * Runs the typed settings accessors against a fresh test database and compares what they return
 * with the rows that reach sys_val. A table of getter and setter calls per key feeds the generic
 * checks of defaults, round trips and odd stored texts; separate tests cover caching, delayed
 * zoom, menu state, theme colours and default folders. Two tests hold the store lock to see that a
 * value which cannot be written yet is kept and stored later. The accessors hold state in memory,
 * so tests reset the caches or the database before they expect a value to be read from the store.
 */
#include "base/AppHooks.h"
#include "base/Globals.h"
#include "data/Database.h"
#include "data/QueuedSetting.h"
#include "data/StoreWriteQueue.h"
#include "data/WaitingStoreWork.h"
#include "data/settingsBase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <functional>
#include <future>
#include <thread>

using S = settingsBase;

namespace {
// Every row of the key in sys_val, in rowid order, joined by "|"; null when there is none.
QString storedRows(const QString& key)
{
    // Reads the table directly, past the accessors and their caches. Duplicate rows stay visible:
    // two rows holding 30 give "30|30".
    QSqlQuery q;
    q.prepare("select value from sys_val where key=:key order by rowid");
    q.bindValue(":key", key);
    q.exec();
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows.isEmpty() ? QString() : rows.join('|');
}

// Plain insert that does not look for an existing row, so a test can give one key two rows.
void insertRow(const QString& key, const QString& value)
{
    QSqlQuery q;
    q.prepare("insert into sys_val (key,value) values(:key,:value)");
    q.bindValue(":key", key);
    q.bindValue(":value", value);
    QVERIFY(q.exec());
}

// Builds the expected default path as text and creates nothing. Callers compare it with the
// getter's result as a string, so the separator has to match as well.
QString documentsSub(const QString& name)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) + QDir::separator()
           + name;
}

// What one settings key should do. The calls are stored as functions, so building an entry neither
// reads nor writes a setting; the test decides when they run.
struct Accessor
{
    std::function<QVariant()> get;
    std::function<void()> set; // null: no setter
    QVariant unset;            // the getter's value on an empty table
    QString stored;            // sys_val after the setter; null: the key never reaches sys_val
    QVariant afterSet;         // the getter's value read back from the file
};

// Whole seconds only: the time is stored as Qt::TextDate text, which has no milliseconds, so a
// finer value would not survive the round trip.
const QDateTime kSplash(QDate(2024, 3, 1), QTime(12, 34, 56));

// Maps each sys_val key to its expectations. The map is rebuilt on each call, which is harmless
// because the lambdas capture nothing and only call the static accessors.
QMap<QString, Accessor> accessors()
{
    QMap<QString, Accessor> m;
    m["volume"] = {[] { return S::getVolume(); }, [] { S::setVolume(30); }, 60, "30", 30};
    m["gn_clientId"] = {[] { return S::getClientId(); }, [] { S::setClientId("c-17"); }, "", "c-17", "c-17"};
    m["gn_playerAutostart"] = {[] { return S::getPlayerAutostart(); }, [] { S::setPlayerAutostart(false); }, true, "0",
                               false};
    m["gn_getUpdateInfo"] = {[] { return S::getUpdateInfo(); }, [] { S::setUpdateInfo(false); }, true, "0", false};
    m["lastSplashTime"] = {[] { return S::getLastSplashTime(); }, [] { S::setLastSplashTime(kSplash); }, QDateTime(),
                           kSplash.toString(Qt::TextDate), kSplash};
    m["gn_getZoomFactor"] = {[] { return S::getZoomFactor(); },
                             [] {
                                 // With no dialog open, the setter changes the running zoom only.
                                 // The second call stores it, and does so because its argument
                                 // equals the current zoom.
                                 S::setZoomFactor(90);
                                 S::delayedZoomFaktorChanged(90);
                             },
                             100, "90", 90};
    m["gn_getMinimizeToTray"] = {[] { return S::getMinimizeToTray(); }, [] { S::setMinimizeToTray(true); }, false, "1",
                                 true};
    m["gn_getTheme"] = {[] { return S::getTheme(); }, [] { S::setTheme("Light"); }, "Dark", "Light", "Light"};
    m["gn_getPlayOnStart"] = {[] { return S::getAutoPlayOnStart(); }, [] { S::setAutoPlayOnStart(false); }, true, "0",
                              false};
    m["gn_getUseBigBuffer"] = {[] { return S::getUseBigBuffer(); }, [] { S::setUseBigBuffer(true); }, false, "1", true};
    m["gn_getUseHttpStreaming"] = {[] { return S::getUseHttpStreaming(); }, [] { S::setUseHttpStreaming(true); }, false,
                                   "1", true};
    // The getter gives true both on an empty table and after "0" has been stored, so the stored
    // value and the value read back differ on purpose here.
    m["cl_isplus"] = {[] { return S::isPlus(); }, [] { S::SetIsPlus(false); }, true, "0", true};
    m["re_getExtendStart"] = {[] { return S::getExtendRecordingStart(); }, [] { S::setExtendRecordingStart(3); }, 0,
                              "3", 3};
    m["re_getExtendEnd"] = {[] { return S::getExtendRecordingEnd(); }, [] { S::setExtendRecordingEnd(4); }, 0, "4", 4};
    m["re_recordingAutoCut"] = {[] { return S::getRecordingAutoCut(); }, [] { S::setRecordingAutoCut(2); }, 0, "2", 2};
    m["re_recordingFileNameFormat"] = {[] { return S::getRecordingFileNameFormat(); },
                                       [] { S::setRecordingFileNameFormat(1); }, 0, "1", 1};
    m["re_getFormat"] = {[] { return S::getRecordingFileFormat(); }, [] { S::setRecordingFileFormat("MP3"); }, "WAV",
                         "MP3", "MP3"};
    m["re_getRecQuality"] = {[] { return S::getRecordingQuality(); }, [] { S::setRecordingQuality(0); }, 5, "0", 0};
    m["re_getRecFolder"] = {[] { return S::getRecordingFolder(); }, [] { S::setRecordingFolder("/srv/rec"); },
                            documentsSub("Aufnahmen"), "/srv/rec", "/srv/rec"};
    // Without a setter only the unset value is checked; the last two fields are placeholders that
    // everyKey() never reaches.
    m["re_getDefaultFolder"] = {[] { return S::getDefaultFolder(); }, nullptr, documentsSub("Aufnahmen"), QString(),
                                QVariant()};
    m["re_getLameFolder"] = {[] { return S::getLameFolder(); }, [] { S::setLameFolder("/opt/lame"); }, "", "/opt/lame",
                             "/opt/lame"};
    m["po_getAutodownloadPodcasts"] = {[] { return S::getAutodownloadPodcast(); }, [] { S::setAutodownloadPodcast(0); },
                                       1, "0", 0};
    m["po_getPodFolder"] = {[] { return S::getPodcastFolder(); }, [] { S::setPodcastFolder("/srv/pod"); },
                            documentsSub("Podcasts"), "/srv/pod", "/srv/pod"};
    m["in_getUseProxy"] = {[] { return S::getUseProxy(); }, [] { S::setUseProxy(true); }, false, "1", true};
    m["in_proxyServer"] = {[] { return S::getProxyServer(); }, [] { S::setProxyServer("proxy.local"); }, "",
                           "proxy.local", "proxy.local"};
    m["in_proxyPort"] = {[] { return S::getProxyPort(); }, [] { S::setProxyPort("3128"); }, "", "3128", "3128"};
    m["in_getUseHttpAuth"] = {[] { return S::getUseHttpAuth(); }, [] { S::setUseHttpAuth(true); }, false, "1", true};
    m["in_httpAuthUser"] = {[] { return S::getHttpAuthUser(); }, [] { S::setHttpAuthUser("hans"); }, "", "hans",
                            "hans"};
    // No row is expected in sys_val, yet the value must still be there after the caches are reset,
    // so it has to come back from somewhere other than this table.
    m["in_httpAuthPass"] = {[] { return S::getHttpAuthPass(); }, [] { S::setHttpAuthPass("p1"); }, "", QString(), "p1"};
    m["fw_user"] = {[] { return S::getCloudUser(); }, [] { S::setCloudUser("a@b.de"); }, "", "a@b.de", "a@b.de"};
    m["fw_pass"] = {[] { return S::getCloudPass(); }, [] { S::setCloudPass("p2"); }, "", QString(), "p2"};
    m["fw_useCloud"] = {[] { return S::getUseCloud(); }, [] { S::setUseCloud(true); }, false, "1", true};
    m["fw_RecordToCloud"] = {[] { return S::getRecordToCloud(); }, [] { S::setRecordToCloud(true); }, false, "1", true};
    return m;
}

// Stands in for the application's side of the settings dialog. Tests switch the dialog on and off
// through a flag and count the notifications that the accessors send.
class DialogHooks : public AppHooks
{
public:
    bool open = false;
    int themeChanged = 0;
    int plusChanged = 0;
    QObject* dialog = nullptr;
    bool settingsDialogOpen() const override { return open; }
    // Gives null while the dialog is closed, although the pointer itself stays set, so both
    // queries change together with the one flag.
    QObject* settingsDialogContext() const override { return open ? dialog : nullptr; }
    void settingsThemeChanged() override { ++themeChanged; }
    void settingsPlusChanged() override { ++plusChanged; }
};
}

class tst_settingsaccessors : public QObject
{
    Q_OBJECT
private:
    DialogHooks hooks;
    QObject dialog;

private slots:
    void init()
    {
        // Assigning a new object clears the flag and the counters but also the dialog pointer,
        // which is why that is set again right after.
        hooks = DialogHooks();
        hooks.dialog = &dialog;
        AppHooks::install(&hooks);
        // Removes the folder with its contents, so that tests of the default folders can see them
        // being created from nothing.
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).removeRecursively();
        TestDatabase::fresh();
    }
    // The hooks are a member of this test object and are installed by address, so they are taken
    // out again after each test.
    void cleanup() { AppHooks::install(nullptr); }

    // A typed setting that still waits for the store when the window ends (the other process held
    // the store past the quit's last wait) is read as typed meanwhile and stored by the next start,
    // once.
    void waitingSettingOutlivesTheQuit()
    {
        {
            // Plays the other process: as long as this lock is held, the setter below cannot write
            // to the store.
            StoreLock other;
            QVERIFY(other.lock());
            // False means not stored yet, not lost: the next line already reads the new value
            // back.
            QVERIFY(!S::setProxyServer("proxy.example"));
            QCOMPARE(S::getProxyServer(), QStringLiteral("proxy.example"));
            // The lock is still held, so this bounded wait ends with work left over, and the count
            // returned is above zero.
            QVERIFY(StoreWriteQueue::flushBeforeExit(200) > 0);
            // Keeps the waiting value on disk before the lock goes, as at a quit that could not
            // finish its writes.
            QueuedSetting::keepForNextStart();
            QVERIFY(other.release());
        }
        // Reopening stands for the next start. The table has no row at first, which shows that the
        // value arrives through takeUpKept() and not through a late write.
        TestDatabase::reopen();
        QCOMPARE(storedRows("in_proxyServer"), QString());
        QueuedSetting::takeUpKept();
        QCOMPARE(storedRows("in_proxyServer"), QStringLiteral("proxy.example"));
        // Nothing may remain pending, or a further start would store the same value again.
        QVERIFY(WaitingStoreWork::pending("setting").isEmpty());
    }

    // At the window's end what waits is kept on disk before the last wait for the store, so that a
    // kill during that wait loses nothing, ending with the value set last; what lands meanwhile leaves it.
    void settingKeptBeforeTheLastWait()
    {
        // Carries the result of the lock attempt to the main thread, which must not set anything
        // before the other thread holds the store.
        std::promise<bool> held;
        std::thread other([&held] {
            StoreLock lock(QStringLiteral("other_process"));
            held.set_value(lock.lock());
            // The other process's hold ends during the window's last wait.
            QThread::msleep(800);
        });
        // Blocks until the lock attempt is over. From here to the join, results are only
        // collected: a failing QVERIFY would return early and destroy a joinable std::thread,
        // which ends the program.
        const bool locked = held.get_future().get();
        // Lists the settings kept on disk as "key=value", in the order in which pending() returns
        // them.
        const auto kept = [] {
            QStringList list;
            for (const WaitingStoreWork::Entry& e : WaitingStoreWork::pending("setting"))
                list << e.data.value("key").toString() + '=' + e.data.value("value").toString();
            return list;
        };
        bool firstWaited = false;
        if (locked) {
            firstWaited = !S::setProxyServer("proxy.example");
            // Keeping after each of the two changes means the second call meets an entry that is
            // already on disk.
            QueuedSetting::keepForNextStart();
            S::setProxyServer("proxy2.example");
            QueuedSetting::keepForNextStart();
        }
        // Has to be read before the flush, because a successful flush removes the kept entries.
        const QStringList keptBeforeTheWait = kept();
        // The limit is well above the 800 ms for which the other thread holds the lock, so the
        // store becomes free during this wait and nothing should be left.
        const int left = StoreWriteQueue::flushBeforeExit(5000);
        other.join();
        QVERIFY(locked);
        QVERIFY(firstWaited);
        // The earlier value stays on disk until a later one is stored (a kill meanwhile keeps one of them);
        // a next start takes them up in order and ends with the value set last.
        QVERIFY(!keptBeforeTheWait.isEmpty());
        QCOMPARE(keptBeforeTheWait.last(), QStringLiteral("in_proxyServer=proxy2.example"));
        QCOMPARE(left, 0);
        // A single row with the second value: the earlier one neither wins nor leaves a duplicate.
        QCOMPARE(storedRows("in_proxyServer"), QStringLiteral("proxy2.example"));
        QCOMPARE(kept(), QStringList());
    }

    void everyKey_data()
    {
        // The rows come from the accessor table itself, so a key added there is tested without a
        // change here.
        QTest::addColumn<QString>("key");
        for (const QString& key : accessors().keys())
            QTest::newRow(qPrintable(key)) << key;
    }

    void everyKey()
    {
        QFETCH(QString, key);
        const Accessor a = accessors().value(key);
        // Runs on the empty table from init(), so this is the built-in default.
        QCOMPARE(a.get(), a.unset);
        if (!a.set)
            return;
        // The read above may have left traces, since the folder getters store their default. A new
        // database makes sure that the rows checked next come from the setter.
        TestDatabase::fresh();
        a.set();
        QCOMPARE(storedRows(key), a.stored);
        // Without this, the getter could answer from memory and the check would say nothing about
        // the stored text.
        S::resetCaches();
        QCOMPARE(a.get(), a.afterSet);
    }

    void flags_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("trueUnlessSet");
        QTest::addColumn<QString>("stored");
        // The flag is the value expected when nothing is stored: three keys start as true, the
        // other seven as false.
        const QList<QPair<QString, bool>> keys{{"gn_playerAutostart", true},  {"gn_getUpdateInfo", true},
                                               {"gn_getPlayOnStart", true},   {"gn_getMinimizeToTray", false},
                                               {"gn_getUseBigBuffer", false}, {"gn_getUseHttpStreaming", false},
                                               {"in_getUseProxy", false},     {"in_getUseHttpAuth", false},
                                               {"fw_useCloud", false},        {"fw_RecordToCloud", false}};
        // Ten keys with six texts each give 60 rows. The quotes in the row name keep the empty
        // text and the one with a leading space apart.
        for (const auto& k : keys)
            for (const char* v : {"", "1", "0", "true", "2", " 1"})
                QTest::newRow(qPrintable(k.first + " '" + v + "'")) << k.first << k.second << QString::fromLatin1(v);
    }

    void flags()
    {
        QFETCH(QString, key);
        QFETCH(bool, trueUnlessSet);
        QFETCH(QString, stored);
        Database::SetDBSettings(key, stored);
        // Only the exact text "1" means true; the default counts for an empty text alone. For
        // gn_playerAutostart, "" gives true but "true", "2" and " 1" give false.
        const bool expected = stored == "1" || (trueUnlessSet && stored.isEmpty());
        QCOMPARE(accessors().value(key).get().toBool(), expected);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");
        const QList<QPair<QString, int>> keys{{"volume", 60},
                                              {"re_getExtendStart", 0},
                                              {"re_getExtendEnd", 0},
                                              {"re_recordingAutoCut", 0},
                                              {"re_recordingFileNameFormat", 0},
                                              {"re_getRecQuality", 5},
                                              {"po_getAutodownloadPodcasts", 1}};
        // An empty text gives the key's default, but text that is no number gives 0: volume reads
        // 60 for "" and 0 for "abc".
        for (const auto& k : keys) {
            QTest::newRow(qPrintable(k.first + " unset")) << k.first << "" << k.second;
            QTest::newRow(qPrintable(k.first + " 7")) << k.first << "7" << 7;
            QTest::newRow(qPrintable(k.first + " not a number")) << k.first << "abc" << 0;
        }
        QTest::newRow("zoom 90") << "gn_getZoomFactor"
                                 << "90" << 90;
        // Zoom differs from the other numbers: 0 and unreadable text fall back to 100 instead of
        // being returned as 0.
        QTest::newRow("zoom 0") << "gn_getZoomFactor"
                                << "0" << 100;
        QTest::newRow("zoom not a number") << "gn_getZoomFactor"
                                           << "gross" << 100;
        QTest::newRow("zoom unset") << "gn_getZoomFactor"
                                    << "" << 100;
    }

    void numbers()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // Writes the raw text past the typed setter, which could not produce values such as "abc".
        // It comes before the first read, as some getters cache.
        Database::SetDBSettings(key, stored);
        QCOMPARE(accessors().value(key).get().toInt(), expected);
    }

    void cachedValuesAreReadOnce()
    {
        // These first reads fill the caches with the defaults that the later comparisons expect.
        QCOMPARE(S::getVolume(), 60);
        QCOMPARE(S::getZoomFactor(), 100);
        QCOMPARE(S::getTheme(), QStringLiteral("Dark"));
        QCOMPARE(S::getUseBigBuffer(), false);
        // Writing to the table directly does not touch the caches, so the getters go on giving the
        // old values.
        Database::SetDBSettings("volume", "10");
        Database::SetDBSettings("gn_getZoomFactor", "80");
        Database::SetDBSettings("gn_getTheme", "Light");
        Database::SetDBSettings("gn_getUseBigBuffer", "1");
        QCOMPARE(S::getVolume(), 60);
        QCOMPARE(S::getZoomFactor(), 100);
        QCOMPARE(S::getTheme(), QStringLiteral("Dark"));
        QCOMPARE(S::getUseBigBuffer(), false);
        // The setter does update the cache: with the row deleted afterwards, 30 can only come from
        // memory.
        S::setVolume(30);
        QSqlQuery q;
        QVERIFY(q.exec("delete from sys_val where key='volume'"));
        QCOMPARE(S::getVolume(), 30);
    }

    void zoomIsStoredOnlyWithTheDialogOpen()
    {
        // No dialog: the running process zooms, the stored value stays.
        S::setZoomFactor(120);
        QCOMPARE(S::getZoomFactor(), 120);
        // Waits past the delay, so a delayed store would have happened by now if one had been
        // started.
        QTest::qWait(S::DelayedZoomMs + 150);
        QCOMPARE(storedRows("gn_getZoomFactor"), QString());

        // Dialog open: a burst stores only the last value and announces it once.
        hooks.open = true;
        S::setZoomFactor(110);
        S::setZoomFactor(125);
        S::setZoomFactor(130);
        // Nothing is written during the burst itself; the store happens later, once the event loop
        // runs.
        QCOMPARE(storedRows("gn_getZoomFactor"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(storedRows("gn_getZoomFactor"), QStringLiteral("130"), 2000);
        // Waits one more full delay: if 110 or 125 had a store of its own pending, the change
        // would be announced more than once.
        QTest::qWait(S::DelayedZoomMs);
        QCOMPARE(hooks.themeChanged, 1);
        QCOMPARE(storedRows("gn_getZoomFactor"), QStringLiteral("130"));

        // The dialog closes before the delay is over: nothing is stored.
        S::setZoomFactor(140);
        // The dialog state counts when the delay ends, not when the zoom was set.
        hooks.open = false;
        QTest::qWait(S::DelayedZoomMs + 150);
        QCOMPARE(storedRows("gn_getZoomFactor"), QStringLiteral("130"));
        QCOMPARE(hooks.themeChanged, 1);

        // Keyboard zoom stores at once; a stale value is not stored.
        S::setZoomFactor(90);
        S::delayedZoomFaktorChanged(90);
        QCOMPARE(storedRows("gn_getZoomFactor"), QStringLiteral("90"));
        // The running zoom is 90, so 80 does not match it and is dropped; the 90 above did match
        // and was written.
        S::delayedZoomFaktorChanged(80);
        QCOMPARE(storedRows("gn_getZoomFactor"), QStringLiteral("90"));
        QCOMPARE(hooks.themeChanged, 1);
    }

    void menuSelection()
    {
        QCOMPARE(S::getMainMenuItem(), 0);
        // Defaults for the sub menu of main menu entries 0 to 4, in that order.
        const int defaults[5] = {39, 40, 13, 17, 41};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(S::getSubMenuItem(i), defaults[i]);
        // Indexes outside 0 to 4 read as 2, and setting one has no effect: after 5 is set for
        // index 7, the getter still gives 2.
        QCOMPARE(S::getSubMenuItem(7), 2);
        QCOMPARE(S::getSubMenuItem(-1), 2);
        S::setSubMenuItem(7, 5);
        QCOMPARE(S::getSubMenuItem(7), 2);

        S::setMainMenuItem(3);
        S::setSubMenuItem(2, 17);
        QCOMPARE(S::getMainMenuItem(), 3);
        QCOMPARE(S::getSubMenuItem(2), 17);
        QCOMPARE(storedRows("gn_currentMainMenu"), QString()); // held in memory only
        // Writes the main entry and all five sub entries in one go, including those that were not
        // changed.
        S::saveCurrentMenu();
        QCOMPARE(storedRows("gn_currentMainMenu"), QStringLiteral("3"));
        QCOMPARE(storedRows("gn_currentSubMenu2"), QStringLiteral("17"));
        for (int i : {0, 1, 3, 4})
            QCOMPARE(storedRows(QStringLiteral("gn_currentSubMenu%1").arg(i)), QStringLiteral(""));

        // Stored entries are read once; untouched ones are written as "".
        TestDatabase::fresh();
        Database::SetDBSettings("gn_currentSubMenu1", "55");
        // The first read after fresh() takes 55 from the table and keeps it. The 66 written later
        // is not seen, and saving replaces it with 55.
        QCOMPARE(S::getSubMenuItem(1), 55);
        Database::SetDBSettings("gn_currentSubMenu1", "66");
        QCOMPARE(S::getSubMenuItem(1), 55);
        S::saveCurrentMenu();
        QCOMPARE(storedRows("gn_currentSubMenu1"), QStringLiteral("55"));
        // Entry 0 and the main entry have not been read or set since the reset, so they are saved
        // without their defaults 39 and 0.
        QCOMPARE(storedRows("gn_currentSubMenu0"), QStringLiteral(""));
        QCOMPARE(storedRows("gn_currentMainMenu"), QStringLiteral(""));
    }

    void themeColours_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("unselect");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("backPlayer");
        QTest::newRow("Dark") << "Dark"
                              << "#f5a774"
                              << "#fa7824"
                              << "#bb3d2c54"
                              << "#bb332548";
        QTest::newRow("Light") << "Light"
                               << "#1080f0"
                               << "#8db4dd"
                               << "#bbffffea"
                               << "#bbefefdb";
        // Only the exact name "Dark" selects the dark colours. Other texts, here a different case
        // and the empty one, get the light set.
        QTest::newRow("dark in lower case") << "dark"
                                            << "#1080f0"
                                            << "#8db4dd"
                                            << "#bbffffea"
                                            << "#bbefefdb";
        QTest::newRow("empty") << ""
                               << "#1080f0"
                               << "#8db4dd"
                               << "#bbffffea"
                               << "#bbefefdb";
    }

    void themeColours()
    {
        QFETCH(QString, theme);
        QFETCH(QString, select);
        QFETCH(QString, unselect);
        QFETCH(QString, back);
        QFETCH(QString, backPlayer);
        // Besides storing the name, this sets the global colours that are compared below.
        S::setTheme(theme);
        // The table gives these colours without alpha, so both sides are brought to the same form:
        // "#f5a774" becomes "#fff5a774". The backgrounds already include their alpha and are
        // compared as they are.
        QCOMPARE(schriftSelect.name(QColor::HexArgb), QColor(select).name(QColor::HexArgb));
        QCOMPARE(schriftUnselect.name(QColor::HexArgb), QColor(unselect).name(QColor::HexArgb));
        QCOMPARE(background.name(QColor::HexArgb), back);
        QCOMPARE(background_player.name(QColor::HexArgb), backPlayer);
        QCOMPARE(background.alpha(), 0xbb);
        QCOMPARE(fillLogo.name(QColor::HexArgb), QStringLiteral("#ffffffff"));
        // The name is kept as given, even where it matches no theme: "dark" stays "dark" although
        // the light colours are used.
        QCOMPARE(S::getTheme(), theme);
        QCOMPARE(storedRows("gn_getTheme"), theme);
        // An empty name is left out of the reread, since the getter has "Dark" as its value when
        // nothing is set.
        if (!theme.isEmpty()) {
            S::resetCaches();
            QCOMPARE(S::getTheme(), theme);
        }
        QCOMPARE(hooks.themeChanged, 0);
    }

    void dialogSignals()
    {
        // While the dialog is open, each of the two setters sends its own notification once.
        hooks.open = true;
        S::setTheme("Light");
        QCOMPARE(hooks.themeChanged, 1);
        S::SetIsPlus(true);
        QCOMPARE(hooks.plusChanged, 1);
        QCOMPARE(storedRows("cl_isplus"), QStringLiteral("1"));
        hooks.open = false;
        // With the dialog closed both setters still store their value but notify nobody, so the
        // counters stay at 1.
        S::SetIsPlus(false);
        S::setTheme("Dark");
        QCOMPARE(hooks.plusChanged, 1);
        QCOMPARE(hooks.themeChanged, 1);
        QCOMPARE(storedRows("cl_isplus"), QStringLiteral("0"));
        // The getter stays true although "0" has just been stored.
        QVERIFY(S::isPlus());
    }

    void defaultFoldersAreCreatedWithParents()
    {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // init() removed the documents folder, so the getter below has to create the parent as
        // well as the folder itself.
        QVERIFY(!QDir(docs).exists());
        const QString rec = S::getRecordingFolder();
        QCOMPARE(rec, documentsSub("Aufnahmen"));
        QVERIFY(QDir(rec).exists());
        // Reading the unset recording folder stores the path under two keys: its own and that of
        // the default folder.
        QCOMPARE(storedRows("re_getRecFolder"), rec);
        QCOMPARE(storedRows("re_getDefaultFolder"), rec);
        const QString pod = S::getPodcastFolder();
        QVERIFY(QDir(pod).exists());
        QCOMPARE(storedRows("po_getPodFolder"), pod);

        // A stored folder is returned as it is, without being made.
        QVERIFY(QDir(rec).removeRecursively());
        S::setRecordingFolder("/nonexistent/halvana");
        QCOMPARE(S::getRecordingFolder(), QStringLiteral("/nonexistent/halvana"));
        // The default path is already stored by now, so it is returned without the folder being
        // made.
        QCOMPARE(S::getDefaultFolder(), rec);
        QVERIFY(!QDir(rec).exists());

        // The fallback folder alone is stored under its own key only.
        TestDatabase::fresh();
        // The new database has no stored path, so this read creates the folder that was removed
        // above.
        QCOMPARE(S::getDefaultFolder(), rec);
        QVERIFY(QDir(rec).exists());
        QCOMPARE(storedRows("re_getDefaultFolder"), rec);
        QCOMPARE(storedRows("re_getRecFolder"), QString());
    }

    void settingsTableRows()
    {
        // The return value reports whether the write succeeded.
        QVERIFY(Database::SetDBSettings("k", "a"));
        QCOMPARE(storedRows("k"), QStringLiteral("a"));
        QVERIFY(Database::SetDBSettings("k", "a")); // same value: no second row
        QCOMPARE(storedRows("k"), QStringLiteral("a"));

        // Two rows for one key cannot be made through SetDBSettings, which reuses the existing
        // row, so they are inserted directly.
        insertRow("volume", "10");
        insertRow("volume", "20");
        // With duplicates, the row inserted last is the one that is read.
        QCOMPARE(Database::GetDBSettings("volume"), QStringLiteral("20"));
        QVERIFY(Database::SetDBSettings("volume", "30"));
        // A write updates all rows of the key, so it does not matter afterwards which of the
        // duplicates is read.
        QCOMPARE(storedRows("volume"), QStringLiteral("30|30"));

        QVERIFY(Database::SetDBSettings("empty", ""));
        QCOMPARE(Database::GetDBSettings("empty"), QString());
        QCOMPARE(Database::GetDBSettings("never"), QString());
        QVERIFY(Database::SetDBSettingsBool("b", true));
        QCOMPARE(storedRows("b"), QStringLiteral("1"));
        QVERIFY(Database::SetDBSettingsBool("b", false));
        QCOMPARE(storedRows("b"), QStringLiteral("0"));

        // Values are bound, never spliced into the statement.
        const QString nasty = QStringLiteral("x'); delete from eq_settings; --");
        // Used as key and as value, so both have to come through unchanged as plain data.
        QVERIFY(Database::SetDBSettings(nasty, nasty));
        QCOMPARE(Database::GetDBSettings(nasty), nasty);
        // Had the text run as SQL, the presets would be gone; all 12 must still be there. The list
        // holds pointers that are deleted here after use.
        const QList<eqSetting*> presets = Database::instance()->getEqSettings();
        QCOMPARE(presets.size(), 12);
        qDeleteAll(presets);
    }
};

// The moc file has to be included below because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
HALVANA_TEST_MAIN_CORE(tst_settingsaccessors)
#include "tst_settingsaccessors.moc"
