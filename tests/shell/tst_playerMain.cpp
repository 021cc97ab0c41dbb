#include "base/AppHooks.h"
#include "base/Globals.h"
#include "base/PortalUrl.h"
#include "data/ClientIdGate.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/PlayerPopup.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "kit/customButton.h"
#include "kit/errorPopup.h"
#include "kit/serverResponseFeedback.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "shell/PlayerMain.h"
#include "shell/playerWidget.h"
#include "shell/versionInfo.h"
#include "support/PortalTestCase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "views/AbstractListView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>

namespace {
const char* const kFormat = "yyyyMMddhhmmss";

template <typename T>
T* newestPopup()
{
    T* found = nullptr;
    for (QWidget* w : PopupRegistry::instance()->popups())
        if (auto* t = qobject_cast<T*>(w))
            found = t;
    return found;
}

QString addRecording(int status, const QDateTime& start, const QDateTime& end)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
                             "preTime,postTime,title,description,format) values ('',?,'-1','S',?,?,0,0,'T','','')"));
    q.addBindValue(status);
    q.addBindValue(start.toString(QLatin1String(kFormat)));
    q.addBindValue(end.toString(QLatin1String(kFormat)));
    return q.exec() ? q.lastInsertId().toString() : QString();
}

int recordingStatus(const QString& id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select status from localRecordings where id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -999;
}

int usageRows()
{
    QSqlQuery q(QStringLiteral("select count(*) from listen_time"));
    return q.next() ? q.value(0).toInt() : -1;
}

QShortcut* shortcutFor(PlayerMain* window, const QKeySequence& key)
{
    for (QShortcut* s : qAsConst(window->shortcuts))
        if (s->key() == key)
            return s;
    return nullptr;
}
}

class tst_playerMain : public PortalTestCase
{
    Q_OBJECT

    std::unique_ptr<PlayerMain> m_window;

    // A later start: a client id and the first run done, so start-up asks nothing first.
    void knownClient()
    {
        settingsBase::setClientId(QStringLiteral("5"));
        Database::SetDBSettings(QStringLiteral("firstRun"), QStringLiteral("---"));
    }

    PlayerMain* open(bool uploadUsage = false)
    {
        m_window = std::make_unique<PlayerMain>();
        m_window->setUsageUploadAtStart(uploadUsage);
        m_window->show();
        return m_window.get();
    }

    bool waitStarted()
    {
        QSignalSpy done(m_window.get(), &PlayerMain::startupDone);
        return done.wait(10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void init()
    {
        resetPortal();
        TestDatabase::fresh();
        settingsBase::setZoomFactor(100); // sizes as written at the stated DPI
        settingsBase::setAutoPlayOnStart(false);
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        m_window.reset();
        QCOMPARE(ShellHooks::instance()->mainWindow(), nullptr);
    }

    void firstStart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("recentChannel");
        QTest::newRow("result 1") << "" << 1 << "987654"
                                  << "4701";
        QTest::newRow("result 0") << "" << 0 << ""
                                  << "";
        QTest::newRow("request fails") << "http500" << 1 << ""
                                       << "";
    }

    // An empty store asks for a client id once, before the window shows; no version check.
    void firstStart()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(QString, clientId);
        QFETCH(QString, recentChannel);
        setReply("getMobileId", QJsonObject{{"result", result}, {"mobileId", 987654}, {"predefinedChannelId", 4701}});
        if (!fault.isEmpty())
            PortalTestCase::fault("getMobileId", fault);
        PlayerMain* window = open();
        QCOMPARE(window->windowOpacity(), 0.0);
        QSignalSpy done(window, &PlayerMain::startupDone);
        QVERIFY(done.wait(10000));
        QCOMPARE(requests("getMobileId").size(), 1);
        QCOMPARE(settingsBase::getClientId(), clientId);
        QCOMPARE(Database::GetDBSettings("recentChannel"), recentChannel);
        QCOMPARE(Database::GetDBSettings("firstRun"), QStringLiteral("---"));
        QCOMPARE(requests("getVersionInfo").size(), 0);
        // The title is set 1 s after the start-up step; on a loaded machine it may already be there.
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QStringLiteral("Halvana-Recorder"), 5000);
        QCOMPARE(window->shortcuts.size(), 6);
    }

    // The pages and lookups the window starts while its client id is still asked for wait for the
    // answer: no request goes out with an empty client id.
    void firstStartRequestsWaitForTheClientId()
    {
        setReply("getMobileId", QJsonObject{{"result", 1}, {"mobileId", 987654}, {"predefinedChannelId", 4701}});
        fault("getMobileId", "hold");
        PlayerMain* window = open();
        QTRY_COMPARE_WITH_TIMEOUT(held(), 1, 10000);
        // The first page has asked for the favourite ids by now; the request waits in the window.
        QTRY_VERIFY(Database::instance()->favoriteIdsPending());
        QVERIFY(ClientIdGate::instance()->holding());
        // The answer may come while the simulator is still being told to release it.
        QSignalSpy started(window, &PlayerMain::startupDone);
        releaseHeld();
        QVERIFY(started.count() == 1 || started.wait(10000));
        QVERIFY(!ClientIdGate::instance()->holding());
        QTRY_COMPARE_WITH_TIMEOUT(requests("getFavoriteIds").size(), 1, 10000);
        const QJsonArray all = allRequests();
        QCOMPARE(json(all.first()).value("actionName").toString(), QStringLiteral("getMobileId"));
        for (const QJsonValue& r : all) {
            const QJsonObject sent = json(r);
            if (sent.value("actionName") != "getMobileId")
                QVERIFY2(sent.value("client_id") == "987654", qPrintable(QJsonDocument(sent).toJson()));
        }
    }

    void laterStartChecksVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("popup");
        QTest::newRow("status 1") << 1 << true;
        QTest::newRow("status 0") << 0 << false;
    }

    void laterStartChecksVersion()
    {
        QFETCH(int, status);
        QFETCH(bool, popup);
        knownClient();
        setReply("getVersionInfo", QJsonObject{{"status", status}, {"update", "4.1"}});
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        QTRY_COMPARE(requests("getVersionInfo").size(), 1);
        QCOMPARE(requests("getVersionInfo").first().toObject().value("json").toObject().value("act_version").toString(),
                 QStringLiteral("4.00.9"));
        QCOMPARE(requests("getMobileId").size(), 0);
        if (popup) {
            QTRY_VERIFY(newestPopup<versionInfo>());
            QCOMPARE(newestPopup<versionInfo>()->updateText, QStringLiteral("4.1"));
        } else {
            // The title comes 1 s after the start-up step, long after the local answer.
            QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QStringLiteral("Halvana-Recorder"), 5000);
            QVERIFY(!newestPopup<versionInfo>());
        }
    }

    // A stored place comes back where it was while it lies on the screen; one that hangs off the
    // screen's free area (stored on a larger screen) is moved back onto it, no further than needed,
    // its frame included. The offscreen screen is narrower than the window's minimum width: there
    // the frame's left edge stays on the screen's.
    void geometry_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QString>("place"); // of the stored window: corner of the free area, low, right
        QTest::newRow("default") << false << false << "";
        QTest::newRow("stored") << true << false << "corner";
        QTest::newRow("stored, half below the screen") << true << false << "low";
        QTest::newRow("stored, half off the right edge") << true << false << "right";
        QTest::newRow("stored maximised") << true << true << "";
    }

    void geometry()
    {
        QFETCH(bool, stored);
        QFETCH(bool, maximized);
        QFETCH(QString, place);
        knownClient();
        settingsBase::setUpdateInfo(false);
        QRect expected;
        if (stored) {
            PlayerMain* first = open();
            QVERIFY(waitStarted());
            first->setGeometry(60, 70, 500, 400);
            const QRect outer = first->frameGeometry();
            const QRect inner = first->geometry();
            const QRect room = QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(
                QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom()));
            if (!place.isEmpty()) {
                // Qt's restoreGeometry keeps 20 px above a window for its title bar.
                QPoint at = room.topLeft() + QPoint(0, 20);
                if (place == "low")
                    at.setY(room.bottom() - inner.height() / 2);
                if (place == "right")
                    at.setX(room.right() - inner.width() / 2);
                first->move(at);
            }
            if (maximized)
                first->showMaximized();
            expected = first->normalGeometry();
            if (!place.isEmpty()) {
                QCOMPARE(room.contains(expected), place == "corner" && expected.width() <= room.width());
                // Moved no further than needed: to the far edge, or with a window larger than the
                // room, to the near one.
                expected.moveTo(qMax(room.left(), qMin(expected.x(), room.right() + 1 - expected.width())),
                                qMax(room.top(), qMin(expected.y(), room.bottom() + 1 - expected.height())));
            }
            first->close();
            QVERIFY(!Database::GetDBSettings("geometry").isEmpty());
            QVERIFY(!Database::GetDBSettings("windowState").isEmpty());
            QCOMPARE(Database::GetDBSettings("maximized"), QString(maximized ? "1" : "0"));
        } else {
            const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
            const QSize size(available.width() * 70 / 100, available.height() * 70 / 100);
            expected =
                QRect(QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2), size);
        }
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        QCOMPARE(window->windowOpacity(), 1.0);
        QCOMPARE(window->isMaximized(), maximized);
        // The offscreen screen is small: 70 % of its height is less than the navigation bar needs.
        if (!stored) {
            const QSize actual = window->normalGeometry().size();
            QVERIFY(actual.width() >= expected.width() && actual.height() >= expected.height());
            QVERIFY(actual == expected.size() || actual.boundedTo(window->minimumSizeHint()) == actual
                    || actual.height() == window->minimumSizeHint().height());
            const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
            // Centred, but never off the screen's top left corner.
            expected = QRect(QPoint(qMax(0, (available.width() - actual.width()) / 2),
                                    qMax(0, (available.height() - actual.height()) / 2)),
                             actual);
        }
        QCOMPARE(window->normalGeometry().size(), expected.size());
        // The default position places the frame, a stored geometry the inside.
        QCOMPARE(stored ? window->normalGeometry().topLeft() : window->pos(), expected.topLeft());
    }

    // A running recording whose end has passed (with no file) failed; the others stay: one whose
    // end lies ahead, however close, is the recorder's to finish or take over.
    void deadRecordingsFail()
    {
        knownClient();
        settingsBase::setUpdateInfo(false);
        const QDateTime now = QDateTime::currentDateTime();
        const QString ended = addRecording(1, now.addSecs(-3600), now.addSecs(-30));
        const QString ending = addRecording(1, now.addSecs(-3600), now.addSecs(30));
        const QString running = addRecording(1, now.addSecs(-3600), now.addSecs(3600));
        const QString planned = addRecording(0, now.addSecs(-60), now.addSecs(20));
        open();
        QVERIFY(waitStarted());
        QCOMPARE(recordingStatus(ended), -50);
        QCOMPARE(recordingStatus(ending), 1);
        QCOMPARE(recordingStatus(running), 1);
        QCOMPARE(recordingStatus(planned), 0);
    }

    void usageUpload_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("window sends") << true;
        QTest::newRow("recorder started here sends") << false;
    }

    void usageUpload()
    {
        QFETCH(bool, upload);
        knownClient();
        settingsBase::setUpdateInfo(false);
        QSqlQuery q;
        QVERIFY(q.exec("insert into listen_time (stream_id,von,bis,url,durationconnect) values "
                       "('4701','20240101100000','20240101110000','http://x','2')"));
        PlayerMain* window = open(upload);
        QVERIFY(waitStarted());
        if (upload) {
            QTRY_COMPARE(requests("sendTracking").size(), 1);
            QTRY_COMPARE(usageRows(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), QStringLiteral("Halvana-Recorder"), 5000);
            QCOMPARE(requests("sendTracking").size(), 0);
            QCOMPARE(usageRows(), 1);
        }
    }

    // Whatever detail answer comes first is the last station; later ones change nothing.
    void onlyFirstDetailAnswerSetsLastStation()
    {
        knownClient();
        settingsBase::setUpdateInfo(false);
        settingsBase::setAutoPlayOnStart(true);
        Database::SetDBSettings(QStringLiteral("recentChannel"), QStringLiteral("4701"));
        fault("getStationDetailRaw", "hold");
        QStandardItemModel model;
        model.appendRow(new QStandardItem(QStringLiteral("Erste")));
        model.appendRow(new QStandardItem(QStringLiteral("Zweite")));
        model.setData(model.index(0, 0), QStringLiteral("Erste"), kalvoroDataModel::NameRole);
        model.setData(model.index(1, 0), QStringLiteral("Zweite"), kalvoroDataModel::NameRole);
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        QSignalSpy plays(window->playerBar, &playerWidget::playRequested);
        emit Database::instance()->stationDetailResp(model.index(0, 0));
        emit Database::instance()->stationDetailResp(model.index(1, 0));
        QCOMPARE(window->playerBar->currentIndex(), model.index(0, 0));
        // Play on start: 1 s after the details.
        QCOMPARE(plays.count(), 0);
        QVERIFY(plays.wait(3000));
        QCOMPARE(plays.count(), 1);
        QCOMPARE(plays.first().at(0).toModelIndex(), QModelIndex(model.index(0, 0)));
        releaseHeld();
    }

    void zoomKeys_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("minus at 42") << 42 << int(Qt::Key_Minus) << 40;
        QTest::newRow("minus at 40") << 40 << int(Qt::Key_Minus) << 40;
        QTest::newRow("minus at 100") << 100 << int(Qt::Key_Minus) << 95;
        QTest::newRow("plus at 100") << 100 << int(Qt::Key_Plus) << 105;
        QTest::newRow("plus at 300") << 300 << int(Qt::Key_Plus) << 305;
    }

    // Zoom keys store at once and rebuild the navigation at its new width.
    void zoomKeys()
    {
        QFETCH(int, zoom);
        QFETCH(int, key);
        QFETCH(int, expected);
        knownClient();
        settingsBase::setUpdateInfo(false);
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        settingsBase::setZoomFactor(zoom);
        QPointer<Navi> before = window->navi;
        QShortcut* shortcut = shortcutFor(window, QKeySequence(Qt::CTRL | key));
        QVERIFY(shortcut);
        emit shortcut->activated();
        QCOMPARE(settingsBase::getZoomFactor(), expected);
        QCOMPARE(Database::GetDBSettings("gn_getZoomFactor"), QString::number(expected));
        QVERIFY(window->navi != before);
        QTRY_VERIFY(!before);
        QCOMPARE(window->navi->maximumWidth(), PlayerMain::scaleToSystem(30));
        QCOMPARE(window->helpButton->size(), QSize(PlayerMain::scaleToSystem(20), PlayerMain::scaleToSystem(20)));
        QCOMPARE(window->offerBox->size(), QSize(PlayerMain::scaleToSystem(300), PlayerMain::scaleToSystem(220)));
        // Only the first navigation entry point sits in the row.
        QCOMPARE(window->contentRow->indexOf(window->navi), 0);
    }

    void themeRestylesEverything()
    {
        knownClient();
        settingsBase::setUpdateInfo(false);
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        settingsBase::setTheme(QStringLiteral("Light"));
        QPointer<Navi> before = window->navi;
        window->onThemeChanged();
        QVERIFY(window->offerBox->styleSheet().contains(background_player.name()));
        QVERIFY(window->navi != before);
        QTRY_VERIFY(window->contentArea->editLabel->styleSheet().contains(schriftSelect.name()));
        settingsBase::setTheme(QStringLiteral("Dark"));
        const QImage help = ImageManager::instance()->getResourceImage(":/Images/icons/Dark-help-Unselect.png", false);
        QVERIFY(!help.isNull());
        settingsBase::setTheme(QString());
    }

    void tray_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("hides");
        QTest::newRow("option off") << false << true << false;
        QTest::newRow("option on") << true << true << true;
        QTest::newRow("no tray") << true << false << false;
    }

    void tray()
    {
        QFETCH(bool, option);
        QFETCH(bool, available);
        QFETCH(bool, hides);
        knownClient();
        settingsBase::setUpdateInfo(false);
        settingsBase::setMinimizeToTray(option);
        PlayerMain::setTrayAvailability([available] { return available; });
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        window->showMinimized();
        if (hides) {
            QVERIFY(window->trayIcon);
            QTRY_VERIFY(!window->isVisible());
            QStringList texts;
            for (QAction* a : window->trayIcon->contextMenu()->actions())
                texts << a->text();
            QCOMPARE(texts, QStringList({"Wiederherstellen", "Beenden"}));
            window->trayIcon->contextMenu()->actions().first()->trigger();
            QVERIFY(window->isVisible());
            QVERIFY(!window->isMinimized());
        } else {
            QVERIFY(!window->trayIcon);
            QVERIFY(window->isMinimized());
            window->on_show_hide(); // even asked directly, it stays findable
            QVERIFY(window->isVisible());
        }
        settingsBase::setMinimizeToTray(false);
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void trayActivation_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << true;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("context menu") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
    }

    void trayActivation()
    {
        QFETCH(int, reason);
        QFETCH(bool, toggles);
        knownClient();
        settingsBase::setUpdateInfo(false);
        settingsBase::setMinimizeToTray(true);
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        window->on_show_hide(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(window->isVisible(), toggles);
        // "Beenden" closes the window and stores its geometry.
        window->trayIcon->contextMenu()->actions().last()->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(!Database::GetDBSettings("geometry").isEmpty());
        settingsBase::setMinimizeToTray(false);
    }

    // The store's failure and a planned timer recording reach the user as popups.
    void coreHooksShowPopups()
    {
        Database::destroyInstance();
        TestDatabase::removeFiles();
        const QString blocked = Database::databaseFilePath();
        QVERIFY(QDir().mkpath(blocked)); // a folder where the file should be
        m_window = std::make_unique<PlayerMain>();
        PlayerPopup* failure = newestPopup<PlayerPopup>();
        QVERIFY(failure);
        QCOMPARE(failure->parentWidget(), m_window.get());
        QVERIFY(failure->textLabel()->text().startsWith(QStringLiteral("DB: fehler ")));
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        m_window.reset();
        Database::destroyInstance();
        QVERIFY(QDir(blocked).removeRecursively());
        TestDatabase::fresh();

        PlayerMain* window = open();
        Database::instance()->findBroadcast("4702", "20240102120000", "20240102130000",
                                            "dazivid|timer|T|4702|20240102120000|20240102130000");
        QTRY_VERIFY(newestPopup<serverResponseFeedback>());
        QCOMPARE(newestPopup<serverResponseFeedback>()->parentWidget(), window->contentFrame);
    }

    // Navigation of core code and of the window's widgets reaches the live bar and content area.
    void shellSeam()
    {
        knownClient();
        PlayerMain* window = open();
        QCOMPARE(ShellHooks::instance()->mainWindow(), window);
        QCOMPARE(ShellHooks::instance()->contentHost(), window->contentFrame);
        // The bar shows its restored page first.
        QTRY_COMPARE(window->contentArea->listView->model(), window->contentArea->model(39));
        AppHooks::instance()->setCurrentNavSubItem(18, 19);
        QCOMPARE(window->navi->currentMainId(), 18);
        QCOMPARE(window->navi->currentSubId(1), 19);
        QTRY_COMPARE(window->contentArea->listView->model(), window->contentArea->model(19));
        QCOMPARE(window->contentArea->titleLabel->text(), QStringLiteral("Sendungen - Mein Programm"));
        QSignalSpy closing(window, &PlayerMain::closePopUps);
        ShellHooks::instance()->closePopUps();
        QCOMPARE(closing.size(), 1);
    }

    // The help button, the navigation's help entry and the offer button open portal pages; when
    // no browser takes one, an error popup over the window says so.
    void linkButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("page"); // how the address opened ends
        for (const bool taken : {true, false}) {
            const char* how = taken ? "opened" : "no browser";
            QTest::addRow("help, %s", how) << "help" << taken << "/kick_me_to?site=zurovo4help";
            QTest::addRow("navigation help, %s", how) << "naviHelp" << taken << "/kick_me_to?site=zurovo4help";
            QTest::addRow("offer, %s", how) << "offer" << taken << PortalUrl::base().toString();
        }
    }

    void linkButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, taken);
        QFETCH(QString, page);
        knownClient();
        settingsBase::setUpdateInfo(false);
        QList<QUrl> opened;
        LinkOpener::setHandler([&opened, taken](const QUrl& url) {
            opened << url;
            return taken;
        });
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        if (button == "help")
            window->helpButton->click();
        else if (button == "offer")
            window->offerButton->click();
        else
            window->navi->helpItem()->emulateClick();
        LinkOpener::setHandler({});
        QCOMPARE(opened.size(), 1);
        QVERIFY2(opened.first().toString().endsWith(page), qPrintable(opened.first().toString()));
        errorPopup* error = newestPopup<errorPopup>();
        QCOMPARE(error != nullptr, !taken);
        if (error) {
            QCOMPARE(error->parentWidget(), window);
            QCOMPARE(error->messageLabel()->text(),
                     QStringLiteral("Die Seite konnte nicht geoeffnet werden.\nIst ein Webbrowser eingerichtet?"));
        }
    }

    // Closing the window while the other process holds the store costs one busy wait, not one
    // per statement, and the episodes of a podcast no longer subscribed keep their files, since
    // their rows stay.
    void closeOnBusyStore()
    {
        knownClient();
        settingsBase::setUpdateInfo(false);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList files;
        for (int i = 1; i <= 3; ++i) {
            files << folder.filePath(QStringLiteral("folge%1.mp3").arg(i));
            QFile f(files.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mp3");
            f.close();
            Database::instance()->addPodcastFolge(77, "Folge", "", "2024-01-01", QStringLiteral("u:%1").arg(i),
                                                  files.last(), 3);
        }
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer closing;
        closing.start();
        // As the program ends: the close, its event loop's last turn, then the window goes.
        window->close();
        QCoreApplication::processEvents();
        m_window.reset();
        const qint64 took = closing.elapsed();
        QVERIFY(other.release());
        QVERIFY2(took < 15000, qPrintable(QString::number(took)));
        QSqlQuery rows(QStringLiteral("select count(*) from podcasts_folgen where podcast_id = 77"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 3);
        for (const QString& file : qAsConst(files))
            QVERIFY2(QFile::exists(file), qPrintable(file));
    }

    // A command brings the window up, minimised or hidden to the tray; from the tray it comes back
    // as the tray restores it.
    void externCallBringsWindowUp_data()
    {
        QTest::addColumn<bool>("toTray");
        QTest::newRow("minimised") << false;
        QTest::newRow("hidden to the tray") << true;
    }

    void externCallBringsWindowUp()
    {
        QFETCH(bool, toTray);
        knownClient();
        settingsBase::setUpdateInfo(false);
        settingsBase::setMinimizeToTray(toTray);
        PlayerMain* window = open();
        QVERIFY(waitStarted());
        window->showMinimized();
        QVERIFY(window->isMinimized());
        if (toTray) {
            QTRY_VERIFY(!window->isVisible());
            QVERIFY(window->trayIcon && window->trayIcon->isVisible());
        }
        // A text that is no command only brings the window up (a station's start would go on after).
        window->performExternCall(QStringLiteral("dazivid|unbekannt"));
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // Restored as the tray restores it: the icon, whose "Wiederherstellen" would now hide the
        // window, goes with it.
        if (toTray)
            QVERIFY(!window->trayIcon->isVisible());
        settingsBase::setMinimizeToTray(false);
    }
};

HALVANA_TEST_MAIN_GUI(tst_playerMain)
#include "tst_playerMain.moc"
