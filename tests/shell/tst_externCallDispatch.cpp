#include "audio/audioPlayer.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "kit/PopupRegistry.h"
#include "kit/ShellHooks.h"
#include "models/localRecordingsMyDataModel.h"
#include "service/CommandHandOff.h"
#include "shell/CommandServer.h"
#include "shell/ContentWidget.h"
#include "shell/PlayerMain.h"
#include "shell/playerWidget.h"
#include "shell/splashScreen.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestPortal.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QShortcut>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// What the window does with each command from outside, against the portal simulator: the
// request it sends or what it plays; a command that does not pass only brings the window up.
class tst_externCallDispatch : public QObject
{
    Q_OBJECT

    TestServer m_portal{QStringLiteral("portal_sim.py")};
    std::unique_ptr<PlayerMain> m_window;
    std::unique_ptr<QSignalSpy> m_plays; // the bar's play requests

    QJsonArray requests(const char* action) { return TestPortal::requests(m_portal, QLatin1String(action)); }
    QJsonObject lastRequest(const char* action) { return requests(action).last().toObject().value("json").toObject(); }
    playerWidget* bar() { return m_window->playerBar; }
    static QString stamp(const QDateTime& t) { return t.toString(QStringLiteral("yyyyMMddhhmmss")); }

    // Only the requests for this station get this answer.
    void answerStation(int id, const QString& name)
    {
        const QJsonObject setup{{"action", "getStationDetailRaw"},
                                {"match", QJsonObject{{"channelId", QString::number(id)}}},
                                {"reply", QJsonObject{{"id", id}, {"name", name}, {"status", 0}}}};
        m_portal.post("/_sim/reply", QJsonDocument(setup).toJson(QJsonDocument::Compact));
    }

    // A window whose start-up shows the last station, 42, and plays it a second after its details
    // came. Without a client id it first waits for one, which the portal holds.
    void startWithLastStation(bool waitForClientId)
    {
        m_plays.reset();
        m_window.reset();
        answerStation(42, QStringLiteral("Zweiundvierzig"));
        answerStation(43, QStringLiteral("Dreiundvierzig"));
        settingsBase::setAutoPlayOnStart(true);
        Database::SetDBSettings(QStringLiteral("recentChannel"), QStringLiteral("42"));
        if (waitForClientId) {
            settingsBase::setClientId(QString());
            TestPortal::setReply(m_portal, "getMobileId",
                                 QJsonObject{{"result", 1}, {"mobileId", 5}, {"predefinedChannelId", 42}});
            TestPortal::fault(m_portal, "getMobileId", "hold", 1);
        }
        m_window = std::make_unique<PlayerMain>();
        m_window->setUsageUploadAtStart(false);
        m_plays = std::make_unique<QSignalSpy>(bar(), &playerWidget::playRequested);
        m_window->show();
    }

private slots:
    void initTestCase()
    {
        // What plays is watched through the player, not heard.
        qputenv("HALVANA_AUDIO", "null");
        QVERIFY2(TestPortal::start(m_portal), qPrintable(m_portal.errorText()));
        PlayerMain::setTrayAvailability([] { return true; });
    }

    void init()
    {
        TestDatabase::freshForWindow();
        m_window = std::make_unique<PlayerMain>();
        m_window->setUsageUploadAtStart(false);
        m_window->show();
        QSignalSpy started(m_window.get(), &PlayerMain::startupDone);
        QVERIFY(started.wait(10000));
        m_plays = std::make_unique<QSignalSpy>(bar(), &playerWidget::playRequested);
        m_portal.post("/_sim/reset", "{}");
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        m_plays.reset();
        m_window.reset();
    }

    void channelPlaysTheStation()
    {
        answerStation(42, QStringLiteral("Zweiundvierzig"));
        m_window->performExternCall(QStringLiteral("dazivid%7Cchannelid%7C/42/"));
        QTRY_COMPARE(m_plays->count(), 1);
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::IdRole).toString(), QStringLiteral("42"));
        QCOMPARE(requests("getStationDetailRaw").size(), 1);
        QCOMPARE(lastRequest("getStationDetailRaw").value("channelId").toString(), QStringLiteral("42"));
    }

    // While a command waits for its station, another station's details (a row, the start-up)
    // are not played; its own answer then is.
    void channelTakesOnlyItsOwnAnswer()
    {
        answerStation(42, QStringLiteral("Zweiundvierzig"));
        TestPortal::fault(m_portal, "getStationDetailRaw", "hold", 1);
        m_window->performExternCall(QStringLiteral("dazivid|channelid|42"));
        QTRY_COMPARE(TestPortal::held(m_portal), 1);

        m_portal.post("/_sim/reply", R"({"action": "getStationDetailRaw", "clear": true})");
        QSignalSpy answers(Database::instance(), &Database::stationDetailResp);
        Database::getStationDetails(QStringLiteral("4701"));
        QVERIFY(answers.wait(10000));
        QCOMPARE(answers.last().first().toModelIndex().data(kalvoroDataModel::IdRole).toString(),
                 QStringLiteral("4701"));
        QVERIFY(!bar()->currentIndex().isValid());

        m_portal.post("/_sim/release", "{}");
        QTRY_COMPARE(m_plays->count(), 1);
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::IdRole).toString(), QStringLiteral("42"));
    }

    // The portal finds no broadcast: the recording is planned from the command itself.
    void timerAsksForTheBroadcast()
    {
        TestPortal::setReply(m_portal, "sucheSendung", QJsonObject{{"status", 0}});
        const QDate day = QDate::currentDate().addDays(2);
        const QString start = stamp(QDateTime(day, QTime(23, 0)));
        const QString end = stamp(QDateTime(day, QTime(1, 0)));
        m_window->performExternCall(QStringLiteral("dazivid|timer|Nachtmusik|42|") + start + QLatin1Char('|') + end);
        QTRY_COMPARE(requests("sucheSendung").size(), 1);
        const QJsonObject sent = lastRequest("sucheSendung");
        QCOMPARE(sent.value("channel_id").toString(), QStringLiteral("42"));
        QCOMPARE(sent.value("time_start").toString(), start);
        QCOMPARE(sent.value("time_stop").toString(), stamp(QDateTime(day.addDays(1), QTime(1, 0))));
        QTRY_VERIFY([&] {
            QSqlQuery q(
                QStringLiteral("select channelId, startTime, endTime from localRecordings where title = 'Nachtmusik'"));
            return q.next() && q.value(0).toString() == QLatin1String("42") && q.value(1).toString() == start
                   && q.value(2).toString() == stamp(QDateTime(day.addDays(1), QTime(1, 0)));
        }());
    }

    void podcastSubscribesTheTrimmedFeed()
    {
        m_window->performExternCall(QStringLiteral("dazivid|podcast|  https://feeds.example/f.xml \t|"));
        QTRY_COMPARE(requests("addPodcast").size(), 1);
        QCOMPARE(lastRequest("addPodcast").value("feed_url").toString(), QStringLiteral("https://feeds.example/f.xml"));
    }

    // The name arrives intact whichever way the command comes: UTF-8 on argv and on the socket.
    void customUrlPlaysUnderItsName_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        for (const char* way : {"call", "socket", "argv"}) {
            QTest::addRow("%s, encoded", way) << way << "Wellenkamm%20M%C3%BCnchen"
                                              << "Wellenkamm München";
            QTest::addRow("%s, as written", way) << way << "Hörfunk Müller"
                                                 << "Hörfunk Müller";
        }
    }

    void customUrlPlaysUnderItsName()
    {
        QFETCH(QString, way);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString command = QStringLiteral("dazivid|CUSTOMURL|http://streams.example/live.mp3||") + name;
        if (way == QLatin1String("call")) {
            m_window->performExternCall(command);
        } else if (way == QLatin1String("socket")) {
            QVERIFY(CommandHandOff::handOff(command.toUtf8()));
        } else {
            // A later start of the program hands its argument over and ends.
            QProcess later;
            later.start(TestEnv::programPath(), {command});
            QVERIFY(later.waitForStarted(10000));
            QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 20000);
            QCOMPARE(later.exitCode(), 0);
        }
        QTRY_COMPARE(m_plays->count(), 1);
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::NameRole).toString(), shown);
    }

    void invalidOnlyRaisesTheWindow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("DAZIVID") << "DAZIVID|channelid|42";
        QTest::newRow("station no integer") << "dazivid|channelid|42;drop";
        QTest::newRow("timer in the past") << "dazivid|timer|T|42|20200101100000|20200101110000";
        QTest::newRow("timer over a day") << "dazivid|timer|T|42|20990101100000|20990103110000";
        QTest::newRow("feed a file") << "dazivid|podcast|file:///etc/passwd";
        QTest::newRow("stream a device") << "dazivid|CUSTOMURL|file:///dev/zero||Null";
        QTest::newRow("no command") << "https://example.org/";
    }

    void invalidOnlyRaisesTheWindow()
    {
        QFETCH(QString, command);
        m_window->showMinimized();
        QVERIFY(m_window->isMinimized());
        m_window->performExternCall(command);
        QVERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());
        // A valid command afterwards is the only thing the portal hears.
        m_window->performExternCall(QStringLiteral("dazivid|podcast|https://sentinel.example/f.xml"));
        QTRY_COMPARE(requests("addPodcast").size(), 1);
        QCOMPARE(lastRequest("addPodcast").value("feed_url").toString(),
                 QStringLiteral("https://sentinel.example/f.xml"));
        QCOMPARE(requests("getStationDetailRaw").size(), 0);
        QCOMPARE(requests("sucheSendung").size(), 0);
        QCOMPARE(m_plays->count(), 0);
        QVERIFY(!bar()->currentIndex().isValid());
    }

    // The start-up plays the last station a second after its details came. A command that comes in
    // that second, or while the start-up still waits for its client id, plays instead, and only
    // once: the start-up's play would stop the command's stream again just after its first sound,
    // or play its own station over it.
    void commandAtStartUpPlaysOnce_data()
    {
        QTest::addColumn<bool>("waitForClientId");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        for (bool waiting : {false, true}) {
            const char* when = waiting ? "waiting for the client id" : "in the start-up's second";
            QTest::addRow("custom URL, %s", when)
                << waiting << "dazivid|CUSTOMURL|http://streams.example/live.mp3||Wellenkamm"
                << "Wellenkamm";
            QTest::addRow("the start-up's station, %s", when) << waiting << "dazivid|channelid|42"
                                                              << "Zweiundvierzig";
            QTest::addRow("another station, %s", when) << waiting << "dazivid|channelid|43"
                                                       << "Dreiundvierzig";
        }
    }
    void commandAtStartUpPlaysOnce()
    {
        QFETCH(bool, waitForClientId);
        QFETCH(QString, command);
        QFETCH(QString, shown);
        startWithLastStation(waitForClientId);
        if (waitForClientId) {
            QTRY_COMPARE_WITH_TIMEOUT(TestPortal::held(m_portal), 1, 10000);
        } else {
            // The start-up has shown its station and waits to play it.
            QTRY_VERIFY_WITH_TIMEOUT(bar()->currentIndex().isValid(), 10000);
        }
        QCOMPARE(m_plays->count(), 0);
        m_window->performExternCall(command);
        if (waitForClientId)
            m_portal.post("/_sim/release", "{}");
        QTRY_COMPARE_WITH_TIMEOUT(m_plays->count(), 1, 10000);
        QCOMPARE(m_plays->first().first().toModelIndex().data(kalvoroDataModel::NameRole).toString(), shown);
        // The start-up's second has passed by now: nothing else was played or shown.
        QVERIFY(!m_plays->wait(1500));
        QCOMPARE(m_plays->count(), 1);
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::NameRole).toString(), shown);
    }

    // A command that plays nothing takes over from the start-up all the same: the user asked for
    // something else than the last station. A refused command only raises the window.
    void otherCommandAtStartUpDropsItsPlay_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("plays");
        QTest::newRow("podcast") << "dazivid|podcast|https://feeds.example/h.xml|" << 0;
        QTest::newRow("refused") << "dazivid|channelid|vier" << 1;
    }
    void otherCommandAtStartUpDropsItsPlay()
    {
        QFETCH(QString, command);
        QFETCH(int, plays);
        startWithLastStation(false);
        QTRY_VERIFY_WITH_TIMEOUT(bar()->currentIndex().isValid(), 10000);
        QCOMPARE(m_plays->count(), 0);
        m_window->performExternCall(command);
        if (plays)
            QTRY_COMPARE_WITH_TIMEOUT(m_plays->count(), plays, 10000);
        // The start-up's second has passed by now.
        QVERIFY(!m_plays->wait(1500));
        QCOMPARE(m_plays->count(), plays);
    }

    // A row that the user plays in the start-up's second is played once: the start-up's play
    // would start the bar's row, which is the user's by then, again.
    void rowPlayedAtStartUpPlaysOnce_data()
    {
        QTest::addColumn<bool>("startUpsOwn");
        QTest::newRow("the start-up's station") << true;
        QTest::newRow("another row") << false;
    }
    void rowPlayedAtStartUpPlaysOnce()
    {
        QFETCH(bool, startUpsOwn);
        startWithLastStation(false);
        QTRY_VERIFY_WITH_TIMEOUT(bar()->currentIndex().isValid(), 10000);
        const QModelIndex row =
            startUpsOwn ? bar()->currentIndex()
                        : Database::instance()->getIndexFromExternUrl(
                            QStringLiteral("Wellenkamm"), QStringLiteral("http://streams.example/live.mp3"));
        QVERIFY(row.isValid());
        const QString shown = row.data(kalvoroDataModel::NameRole).toString();
        QCOMPARE(m_plays->count(), 0);
        // As a click on a list's row plays it.
        ShellHooks::instance()->playIndex(row, QModelIndex());
        QCOMPARE(m_plays->count(), 1);
        QVERIFY(!m_plays->wait(1500));
        QCOMPARE(m_plays->count(), 1);
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::NameRole).toString(), shown);
    }

    // A recording started from its tile while the start-up's play of the last station still waits:
    // for the station's details, or for its splash to go. Whenever that wait ends, the station is
    // neither opened nor started over the recording, which plays on from where it is.
    void recordingPlayedWhileTheStartUpWaits_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("the station's details held") << "details";
        // The start-up's play was asked for and waits for its splash; the click's start comes after
        // the start-up's splash has gone, or before (a splash that shows outlives the click's).
        QTest::newRow("its splash, gone first") << "splash";
        QTest::newRow("its splash, outliving the click's") << "shown splash";
    }
    void recordingPlayedWhileTheStartUpWaits()
    {
        QFETCH(QString, during);
        TestServer streams(QStringLiteral("stream_server.py"));
        QVERIFY2(streams.start(), qPrintable(streams.errorText()));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("Aufnahme.mp3"));
        QVERIFY(QFile::copy(TestEnv::fixture(QStringLiteral("sine440_60s.mp3")), file));
        QVERIFY(
            TestSql::exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,"
                          "endTime,preTime,postTime,title,description,format) values "
                          "('',2,'42','Zweiundvierzig','20240301080000','20240301090000',0,0,'Aufnahme','','MP3')"));
        const QString recording = TestSql::scalar(QStringLiteral("select max(id) from localRecordings")).toString();
        QVERIFY(TestSql::exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,0)",
                              {recording, file}));
        localRecordingsMyDataModel tiles;
        tiles.fetchMore(QModelIndex());
        QCOMPARE(tiles.rowCount(), 1);

        // The last station streams from a server that answers.
        const QJsonArray stationStreams{
            QJsonObject{{"id", 421}, {"url", streams.url("/stream/stream_10s_128k.mp3").toString()}}};
        const QJsonObject station{{"action", "getStationDetailRaw"},
                                  {"match", QJsonObject{{"channelId", "42"}}},
                                  {"reply", QJsonObject{{"id", 42},
                                                        {"name", "Zweiundvierzig"},
                                                        {"orig_streams", QJsonObject{{"stream", stationStreams}}},
                                                        {"status", 0}}}};
        const bool held = during == QLatin1String("details");
        if (held)
            TestPortal::fault(m_portal, "getStationDetailRaw", "hold", 1);
        startWithLastStation(false);
        m_portal.post("/_sim/reply", QJsonDocument(station).toJson(QJsonDocument::Compact));

        QObject watch; // ends the connections with this test
        QList<int> positions;
        QStringList shown;
        connect(bar()->player(), &audioPlayer::timeChanged, &watch,
                [&positions](int position, int) { positions << position; });
        connect(bar()->player(), &audioPlayer::info, &watch,
                [&shown](playerWidgetBase::INFOTYPE, const QString& text) { shown << text; });
        // As a click on the recording's tile plays it.
        const auto click = [&] { m_window->contentArea->onItemClicked(tiles.index(0, 0)); };
        if (held) {
            QTRY_COMPARE_WITH_TIMEOUT(TestPortal::held(m_portal), 1, 10000);
            click();
        } else {
            bool clicked = false;
            // Waited for in an event loop of its own: QTRY's waits delete what waits for deletion
            // ahead of the queued click, so the start-up's splash would go before the click came.
            QEventLoop untilClicked;
            connect(
                bar(), &playerWidget::playRequested, &watch,
                [&](const QModelIndex& row) {
                    if (clicked)
                        return;
                    clicked = true;
                    untilClicked.quit();
                    QCOMPARE(row.data(kalvoroDataModel::NameRole).toString(), QStringLiteral("Zweiundvierzig"));
                    click();
                },
                during == QLatin1String("splash") ? Qt::QueuedConnection : Qt::DirectConnection);
            QTimer::singleShot(10000, &untilClicked, &QEventLoop::quit);
            if (!clicked)
                untilClicked.exec();
            QVERIFY(clicked);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty() && positions.last() >= 1, 10000);
        if (held) {
            m_portal.post("/_sim/release", "{}");
            QTRY_COMPARE_WITH_TIMEOUT(TestPortal::held(m_portal), 0, 10000);
        }
        // The start-up's second after the details has passed by now.
        const int plays = m_plays->count();
        QVERIFY(!m_plays->wait(1500));
        QCOMPARE(m_plays->count(), plays);
        const int before = positions.last();
        QTRY_VERIFY_WITH_TIMEOUT(positions.last() >= before + 1, 10000);

        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::ItemTypeRole).toInt(),
                 int(kalvoroDataModel::LocalRecordingItem));
        QVERIFY(!bar()->player()->awaitsStationDetails());
        QVERIFY2(shown.filter(QStringLiteral("Zweiundvierzig")).isEmpty(), qPrintable(shown.join(" | ")));
        QCOMPARE(QJsonDocument::fromJson(streams.get("/control/requests")).array().size(), 0);
        // Never back to its start.
        for (int i = 1; i < positions.size(); ++i)
            QVERIFY2(positions.at(i) >= positions.at(i - 1), qPrintable(QString::number(positions.at(i))));
    }

    // Ctrl+S while the start-up's play of the last station waits for its splash: the station does
    // not start when the splash goes.
    void keyboardStopCancelsTheStartUpsPlay()
    {
        startWithLastStation(false);
        QObject watch; // ends the connections with this test
        QStringList shown;
        bool stopped = false;
        int pressed = 0;
        // Pressed as the play is requested, before its splash can have gone.
        connect(bar(), &playerWidget::playRequested, &watch, [&] {
            if (stopped)
                return;
            stopped = true;
            for (QShortcut* key : qAsConst(m_window->shortcuts)) {
                if (key->key() == QKeySequence(Qt::CTRL | Qt::Key_S)) {
                    emit key->activated();
                    ++pressed;
                }
            }
            connect(bar()->player(), &audioPlayer::info, &watch,
                    [&shown](playerWidgetBase::INFOTYPE, const QString& text) { shown << text; });
        });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 10000);
        QCOMPARE(pressed, 1);
        QCOMPARE(m_plays->count(), 1);
        // A start would have run as the splash went.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChild<splashScreen*>(), 10000);
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(" | ")));
        QVERIFY(!bar()->player()->awaitsStationDetails());
        QCOMPARE(bar()->currentIndex().data(kalvoroDataModel::NameRole).toString(), QStringLiteral("Zweiundvierzig"));
    }

    // 120 play commands handed over as fast as later starts can: every one is carried out, in
    // order, the window's timers keep firing in between, and the last one plays (no play is
    // started just to be stopped by the next command).
    void burstOfCommandsKeepsTheWindowAnswering()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(HALVANA_TEST_UNDER_SANITIZERS)
        // The window's answering is measured against the clock here; under the sanitizers' slowdown
        // it measures the machine. The burst's path is checked there by tst_commandServer's bursts.
        QSKIP("a burst against the clock: not under the sanitizers");
#endif
        // The longest the window may stop answering; a later start waits as long for it to connect.
        constexpr int kLongestGapMs = 3000;
        // Streams that never answer: stopping a play means cancelling its opening.
        TestServer streams(QStringLiteral("stream_server.py"));
        QVERIFY2(streams.start(), qPrintable(streams.errorText()));
        QStringList commands;
        for (int i = 0; i < 120; ++i)
            commands << QStringLiteral("dazivid|CUSTOMURL|%1||Sender %2")
                            .arg(streams.url(QStringLiteral("/silence?hold=20&n=%1").arg(i)).toString())
                            .arg(i);
        QStringList carriedOut;
        QObject watch; // ends the connection with this test
        connect(m_window->commandServer, &CommandServer::commandReceived, &watch,
                [&](const QString& command) { carriedOut << command; });
        QList<int> commandsAtBeat;
        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = 0;
        qint64 longestGap = 0;
        QTimer heartbeat;
        heartbeat.setInterval(20);
        connect(&heartbeat, &QTimer::timeout, this, [&] {
            commandsAtBeat << carriedOut.size();
            if (!carriedOut.isEmpty() && carriedOut.size() < commands.size())
                longestGap = qMax(longestGap, clock.elapsed() - lastBeat);
            lastBeat = clock.elapsed();
        });
        heartbeat.start();

        std::atomic<int> handedOver{0};
        std::unique_ptr<QThread> later(QThread::create([&] {
            for (const QString& command : commands)
                handedOver += CommandHandOff::handOff(command.toUtf8(), kLongestGapMs) ? 1 : 0;
        }));
        later->start();
        // Whatever fails below, the thread ends before what it uses goes away.
        const std::unique_ptr<QThread, void (*)(QThread*)> joined(later.get(), [](QThread* t) { t->wait(); });
        int ignored = 0, refused = 0;
        connect(m_window->commandServer, &CommandServer::connectionIgnored, &watch, [&] { ++ignored; });
        connect(m_window->commandServer, &CommandServer::commandRefused, &watch, [&] { ++refused; });
        QTRY_VERIFY_WITH_TIMEOUT(later->isFinished(), 200000);
        QTRY_VERIFY2_WITH_TIMEOUT(carriedOut.size() == commands.size(),
                                  qPrintable(QStringLiteral("%1 of %2 handed over, %3 carried out, %4 taken for "
                                                            "empty, %5 refused; the window's longest pause %6 ms")
                                                 .arg(handedOver.load())
                                                 .arg(commands.size())
                                                 .arg(carriedOut.size())
                                                 .arg(ignored)
                                                 .arg(refused)
                                                 .arg(longestGap)),
                                  30000);
        heartbeat.stop();
        QCOMPARE(handedOver.load(), commands.size());
        QCOMPARE(carriedOut, commands);
        int longestRun = 0;
        for (int i = 1; i < commandsAtBeat.size(); ++i)
            longestRun = qMax(longestRun, commandsAtBeat.at(i) - commandsAtBeat.at(i - 1));
        QVERIFY2(longestRun <= 20, qPrintable(QString::number(longestRun)));
        QVERIFY2(longestGap < kLongestGapMs, qPrintable(QString::number(longestGap)));
        QTRY_VERIFY(m_plays->count() >= 1);
        QTRY_COMPARE(bar()->currentIndex().data(kalvoroDataModel::NameRole).toString(), QStringLiteral("Sender 119"));
    }

    // The splash page's hand-off reaches the same dispatch.
    void shellHandsCommandsOn()
    {
        ShellHooks::instance()->externCall(QStringLiteral("dazivid:|podcast|https://feeds.example/g.xml"));
        QTRY_COMPARE(requests("addPodcast").size(), 1);
        QCOMPARE(lastRequest("addPodcast").value("feed_url").toString(), QStringLiteral("https://feeds.example/g.xml"));
    }
};

HALVANA_TEST_MAIN_GUI(tst_externCallDispatch)
#include "tst_externCallDispatch.moc"
