#include "../views/ViewTestUtil.h"
#include "CallRecorder.h"
#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/CAudioPlay.h"
#include "audio/audioPlayer.h"
#include "base/Clock.h"
#include "data/Database.h"
#include "data/RecordingStatus.h"
#include "data/podcastManager.h"
#include "data/podcastSeriesDataModel.h"
#include "kit/Label.h"
#include "kit/PopupRegistry.h"
#include "kit/customButton.h"
#include "kit/errorPopup.h"
#include "shell/playerWidget.h"
#include "shell/splashScreen.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QAccessible>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

using R = kalvoroDataModel;
using ViewTest::rolesOf;

namespace {
const QDateTime kPressed(QDate(2026, 12, 8), QTime(18, 44, 10));

// The one live-recording row as stored: every column by name, NULL as "NULL".
QVariantMap storedRow()
{
    QVariantMap out;
    QSqlQuery q(QStringLiteral("select * from localRecordings"));
    if (!q.next())
        return out;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out.insert(rec.fieldName(i), q.isNull(i) ? QVariant(QStringLiteral("NULL")) : QVariant(q.value(i).toString()));
    return out;
}
}

// The record button's live recording of the current station (with a set clock), and the
// progress and end of the episode download the bar started itself.
class tst_playerBarRecording : public QObject
{
    Q_OBJECT

    TestServer streams{QStringLiteral("stream_server.py")};
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;
    CallRecorder* recorder = nullptr;
    RoleRows rows;
    std::unique_ptr<podcastSeriesDataModel> pane;

    customButton* recordButton() const { return bar->findChild<customButton*>(QStringLiteral("recordBtn")); }
    QString status() const { return bar->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(); }

    // The button's state as one word: idle, running or stopping.
    QString recordState() const
    {
        customButton* b = recordButton();
        if (!b->isCheckable() && !b->isChecked() && !bar->liveRecordingRunning())
            return QStringLiteral("idle");
        if (b->isCheckable() && b->isChecked())
            return bar->liveRecordingRunning() ? QStringLiteral("running") : QStringLiteral("stopping");
        return QStringLiteral("broken");
    }

    QModelIndex showStation(const QString& id = QStringLiteral("77"))
    {
        rows.replace({ViewTest::row(
            {{R::IdRole, id}, {R::NameRole, "Radio Beispiel"}, {R::GenreRole, "Pop"}, {R::ItemTypeRole, 0}})});
        bar->setIndex(rows.index(0, 0));
        return rows.index(0, 0);
    }

    // An own station streaming from the stream server ("closed": from a port nobody listens on);
    // its id.
    QString ownStation(const QString& pathAndQuery)
    {
        QString url = streams.url(pathAndQuery).toString(QUrl::FullyEncoded);
        if (pathAndQuery == QLatin1String("closed")) {
            const int closed = QJsonDocument::fromJson(streams.get(QStringLiteral("/control/info")))
                                   .object()
                                   .value("closed_port")
                                   .toInt();
            url = QStringLiteral("http://127.0.0.1:%1/stream/stream_10s_128k.mp3").arg(closed);
        }
        return FrontEnd::addOwnStation(QStringLiteral("Radio Beispiel"), url);
    }

    // The play path as the program has it: through the bar's own audio player.
    void playForReal() { bar->setPlayPathCalls(std::make_unique<AudioPlayPathCalls>(bar->player())); }

    // Until the playback's time runs (times: the audio player's timeChanged).
    static bool soundCame(const QSignalSpy& times)
    {
        return QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= 1; }, 15000);
    }

    bool streamPlays() const { return bar->player()->player && bar->player()->player->isRunning(); }

    // Every live-recording row, oldest first, as "<status> <file rows>".
    static QStringList recordings()
    {
        QStringList out;
        QSqlQuery q(QStringLiteral("select id, status from localRecordings order by id"));
        while (q.next())
            out << QStringLiteral("%1 %2")
                       .arg(q.value(1).toInt())
                       .arg(FrontEnd::fileRows(q.value(0).toString()).size());
        return out;
    }

    static QString newestRecording() { return TestSql::scalar("select max(id) from localRecordings").toString(); }

    // The recording's one file is there and grows.
    static bool fileGrows(const QString& id)
    {
        qint64 first = -1;
        return QTest::qWaitFor(
            [&] {
                const QList<FrontEnd::FileRow> files = FrontEnd::fileRows(id);
                if (files.size() != 1)
                    return false;
                const qint64 size = QFileInfo(files.at(0).filename).size();
                if (first < 0 && size > 0)
                    first = size;
                return first > 0 && size > first;
            },
            15000);
    }

    QString recordDescription() const { return recordButton()->accessibleDescription(); }

    // Plays a local recording of a fixture through the bar's audio player until its time runs.
    bool startPlaying()
    {
        const QString id = PlayerBarTest::recordingOf(dir->path(), QStringLiteral("sine440_60s.mp3"));
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        bar->player()->playlocalRecording(id, 0);
        return QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= 1; }, 10000);
    }

    QString errorText() const
    {
        for (QWidget* w : PopupRegistry::instance()->popups())
            if (auto* e = qobject_cast<errorPopup*>(w))
                return e->messageLabel()->text();
        return QString();
    }

    // A play request, and the wait until the start-up splash has gone and the start has run.
    bool play(const QModelIndex& index, const QModelIndex& seq)
    {
        bar->playIndex(index, seq);
        return splashGone();
    }

    bool splashGone()
    {
        auto* splash = host->findChild<splashScreen*>();
        if (!splash)
            return false;
        QSignalSpy gone(splash, &QObject::destroyed);
        return gone.wait(5000);
    }

    // The subscribed podcast 3301 with the episodes E1 to E3, none on disk; the bar plays the
    // second, so it fetches it first.
    void playSecondEpisode()
    {
        QJsonArray list;
        for (const char* title : {"E1", "E2", "E3"})
            list.append(QJsonObject{{"title", title}, {"url", QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(title)}});
        rows.replace({ViewTest::row(
            {{R::IdRole, "3301"}, {R::NameRole, "Podcast"}, {R::ItemTypeRole, 5}, {R::EpisodesRole, list}})});
        pane = std::make_unique<podcastSeriesDataModel>();
        pane->podcastIndex = rows.index(0, 0);
        pane->fetchMore(QModelIndex());
        QVERIFY(play(rows.index(0, 0), pane->index(1, 0)));
        QCOMPARE(recorder->starts(), QStringList{"download 3301 E2"});
        QVERIFY(bar->autoDownloadRunning());
        bar->onInfo(playerWidgetBase::STATUS, QStringLiteral("Bereit"));
        recorder->calls.clear();
    }

    // The episode's file has arrived.
    static void storeEpisodeFile(const QString& title)
    {
        QVERIFY(TestSql::exec("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad) "
                              "values (3301,?,?,?)",
                              {title, QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(title),
                               QStringLiteral("/nowhere/%1.mp3").arg(title)}));
    }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        PopupTest::standardZoom();
        QVERIFY2(streams.start(), qPrintable(streams.errorText()));
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        Clock::freezeAt(kPressed);
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        auto calls = std::make_unique<CallRecorder>();
        recorder = calls.get();
        bar->setPlayPathCalls(std::move(calls));
        bar->setGeometry(0, 0, 900, 240);
        host->show();
    }

    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        host.reset();
        pane.reset();
        podcastManager::instance()->progressTable.clear();
        Clock::setNow(QDateTime());
        Database::destroyInstance();
    }

    // One press stores the running recording: one moment for start, end and title, '' where
    // nothing is known, and the logo beside it; then the audio side is asked to record it.
    void pressStoresRowAndLogo()
    {
        showStation();
        QSignalSpy lookups(Database::instance(), &Database::localrecordingsDetailResp);
        recordButton()->click();

        const QVariantMap row = storedRow();
        const QString id = row.value("id").toString();
        QVariantMap expected{{"recording_id", ""},
                             {"status", "1"},
                             {"channelId", "77"},
                             {"channelName", "Radio Beispiel"},
                             {"startTime", "20261208184410"},
                             {"endTime", "20261208184410"},
                             {"preTime", "0"},
                             {"postTime", "0"},
                             {"title", "Radio Beispiel, 2026-12-08 18:44 Uhr"},
                             {"description", ""},
                             {"format", ""},
                             {"broadcast_id", ""},
                             {"bild", ""},
                             {"bild_quelle", ""},
                             {"bild_fotograf", ""},
                             {"genreText", "Pop"},
                             {"genreIds", ""},
                             {"currentPart", ""},
                             {"numberOfParts", ""},
                             {"groupId", "NULL"}};
        QVariantMap compared;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            compared.insert(it.key(), row.value(it.key()));
        QCOMPARE(compared, expected);
        QCOMPARE(TestSql::count("localRecordings"), 1);
        QCOMPARE(TestSql::count("localRecordingLogos", "localRecordingId = ?", {id.toLongLong()}), 1);
        QVERIFY(TestSql::scalar("select logo from localRecordingLogos").toByteArray().startsWith("\x89PNG"));
        QCOMPARE(recordState(), QStringLiteral("running"));
        QTRY_VERIFY(std::any_of(lookups.begin(), lookups.end(), [&](const QList<QVariant>& args) {
            return args.at(0).toModelIndex().data(R::IdRole).toString() == id;
        }));
    }

    // The button follows the recording. Nothing plays here (the play path's calls are only
    // noted): the press asks for the station, and the recording waits for its sound. A second
    // press ends it all the same, at once: the row says the stream never came, and the button
    // is free. A third starts another; a late end of an earlier recording leaves the button alone.
    void pressesAndTheEnd()
    {
        showStation();
        audioPlayer* player = bar->player();
        QSignalSpy ended(player, &audioPlayer::recordingFinished);
        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("running"));
        QCOMPARE(recorder->starts(), QStringList{"station 77"});
        const QString first = newestRecording();
        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(recordings(), QStringList{"-2 0"});
        QCOMPARE(FrontEnd::column(first, "endTime").toString(), QStringLiteral("20261208184410"));

        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("running"));
        QCOMPARE(recordings(), (QStringList{"-2 0", "1 0"}));
        QCOMPARE(ended.count(), 1);

        bar->onRecordBtn(); // the window's shortcut
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(ended.count(), 2);
        QCOMPARE(recordings(), (QStringList{"-2 0", "-2 0"}));
        emit player->recordingFinished();
        QCOMPARE(recordState(), QStringLiteral("idle"));
    }

    // Rec on the station shown while it does not play, stopped after playing or shown at
    // start-up without playing: the press starts it and records it into a file that grows. The
    // second press finishes that recording and frees the button while the station plays on; a
    // third records again, and Stop ends that one.
    void recordStationThatDoesNotPlay_data()
    {
        QTest::addColumn<bool>("playedFirst");
        QTest::newRow("stopped after playing") << true;
        QTest::newRow("start-up's station, not played") << false;
    }

    void recordStationThatDoesNotPlay()
    {
        QFETCH(bool, playedFirst);
        playForReal();
        const QString station = ownStation(QStringLiteral("/stream/stream_10s_128k.mp3?pace=real"));
        const QModelIndex row = showStation(station);
        audioPlayer* player = bar->player();
        if (playedFirst) {
            QSignalSpy times(player, &audioPlayer::timeChanged);
            QVERIFY(play(row, QModelIndex()));
            QVERIFY(soundCame(times));
            bar->onStopBtn();
        }
        QVERIFY(!player->player);

        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("running"));
        QCOMPARE(recordDescription(), QStringLiteral("Aufnahme läuft"));
        const QString first = newestRecording();
        QVERIFY(fileGrows(first));
        QCOMPARE(recordings(), QStringList{"1 1"});

        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(recordDescription(), QString());
        QCOMPARE(recordings(), QStringList{"2 1"});
        QVERIFY(streamPlays());

        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("running"));
        const QString second = newestRecording();
        QVERIFY(fileGrows(second));
        QCOMPARE(recordings(), (QStringList{"2 1", "1 1"}));

        bar->onStopBtn();
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(recordings(), (QStringList{"2 1", "2 1"}));
        QVERIFY(!player->player);
        // Two files of their own, each holding sound.
        const QString firstFile = FrontEnd::fileRows(first).at(0).filename;
        const QString secondFile = FrontEnd::fileRows(second).at(0).filename;
        QVERIFY(firstFile != secondFile);
        QVERIFY(QFileInfo(firstFile).size() > 44);
        QVERIFY(QFileInfo(secondFile).size() > 44);
    }

    // Rec on a station that does not play, whose stream then fails or has not answered yet: no
    // file, and the row ends as not reachable, by itself when the stream is refused, or by the
    // second press or Stop while the stream still opens. The button is free again each time.
    void recordStationThatDoesNotStart_data()
    {
        QTest::addColumn<QString>("stream");  // "closed": a port nobody listens on
        QTest::addColumn<QString>("endedBy"); // "", "press" or "stop"
        QTest::addColumn<QString>("shown");   // the status label at the end
        QTest::newRow("stream refused") << "closed"
                                        << ""
                                        << "stream nicht erreichbar";
        QTest::newRow("second press while opening") << "/silence?hold=30"
                                                    << "press"
                                                    << "Lade Radio Beispiel...";
        QTest::newRow("Stop while opening") << "/silence?hold=30"
                                            << "stop"
                                            << "Abspielen beendet";
    }

    void recordStationThatDoesNotStart()
    {
        QFETCH(QString, stream);
        QFETCH(QString, endedBy);
        QFETCH(QString, shown);
        playForReal();
        showStation(ownStation(stream));
        QSignalSpy ended(bar->player(), &audioPlayer::recordingFinished);

        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("running"));
        if (endedBy == QLatin1String("press")) {
            QTRY_VERIFY_WITH_TIMEOUT(bar->player()->openThread, 10000);
            recordButton()->click();
        } else if (endedBy == QLatin1String("stop")) {
            QTRY_VERIFY_WITH_TIMEOUT(bar->player()->openThread, 10000);
            bar->onStopBtn();
        }
        QTRY_COMPARE_WITH_TIMEOUT(recordState(), QStringLiteral("idle"), 15000);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(recordings(), QStringList{"-2 0"});
        QTRY_COMPARE(status(), shown);
    }

    // With a file playing through the real audio player: the press records what plays into a
    // file of the new row, the second press closes it and the end reaches the button.
    void recordsWhatPlays()
    {
        QVERIFY(startPlaying());
        showStation();
        QSignalSpy ended(bar->player(), &audioPlayer::recordingFinished);

        recordButton()->click();
        const qint64 id = TestSql::scalar("select max(id) from localRecordings").toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(TestSql::count("localRecording_files", "localRecordingId = ?", {id}) == 1, 10000);
        QCOMPARE(recordState(), QStringLiteral("running"));
        recordButton()->click();
        QVERIFY(!bar->liveRecordingRunning());
        QTRY_COMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(ended.count(), 1);
        const QString file =
            TestSql::scalar("select filename from localRecording_files where localRecordingId = ?", {id}).toString();
        QTRY_VERIFY(QFileInfo(file).size() > 44);
        bar->onStopBtn();
    }

    // A writer error clears the flag at once and shows why; the stop that follows ends the
    // recording, which brings the button back.
    void writerErrorEndsIt()
    {
        QVERIFY(startPlaying());
        showStation();
        recordButton()->click();
        const qint64 id = TestSql::scalar("select max(id) from localRecordings").toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(TestSql::count("localRecording_files", "localRecordingId = ?", {id}) == 1, 10000);

        bar->onInfo(playerWidgetBase::RECORDERROR, QStringLiteral("Datei kann nicht geschrieben werden."));
        QVERIFY(!bar->liveRecordingRunning());
        QCOMPARE(
            errorText(),
            QStringLiteral("Datei kann nicht geschrieben werden.\n\nBitte ueberpruefen Sie das Aufnahme Verzeichnis."));
        QTRY_COMPARE(recordState(), QStringLiteral("idle"));
    }

    // A screen reader finds the button by role and name, presses it to start a recording and
    // finds it again by the same role and name to stop it; the state is in the check and the
    // description, not in the name.
    void screenReaderStopsWhatItStarted()
    {
        showStation();
        // Something plays, so the recording writes a file and the stop has a writer to close.
        QVERIFY(startPlaying());
        const QString name = recordButton()->text();
        QVERIFY(!name.isEmpty());
        auto find = [&] {
            QAccessibleInterface* found = nullptr;
            std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
                if (found || !node || !node->isValid() || depth > 60)
                    return;
                if (node->role() == QAccessible::Button && node->text(QAccessible::Name) == name)
                    found = node;
                for (int i = 0; i < node->childCount(); ++i)
                    walk(node->child(i), depth + 1);
            };
            walk(QAccessible::queryAccessibleInterface(host.get()), 0);
            return found;
        };
        auto press = [&] {
            QAccessibleInterface* button = find();
            QVERIFY(button && button->actionInterface());
            QCOMPARE(button->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        // Checked, and the description (the tool tip while no recording runs).
        auto seen = [&] {
            QAccessibleInterface* button = find();
            return button ? qMakePair(bool(button->state().checked), button->text(QAccessible::Description))
                          : qMakePair(false, QStringLiteral("(not found)"));
        };
        QCOMPARE(seen(), qMakePair(false, QStringLiteral("Aufnehmen")));
        const int rowsBefore = TestSql::count("localRecordings");

        press();
        QTRY_COMPARE(recordState(), QStringLiteral("running"));
        QCOMPARE(seen(), qMakePair(true, QStringLiteral("Aufnahme läuft")));
        const qint64 id = TestSql::scalar("select max(id) from localRecordings").toLongLong();
        QTRY_VERIFY_WITH_TIMEOUT(TestSql::count("localRecording_files", "localRecordingId = ?", {id}) == 1, 10000);

        press();
        QTRY_COMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(seen(), qMakePair(false, QStringLiteral("Aufnehmen")));
        // The second press stopped the first recording and started none.
        QCOMPARE(TestSql::count("localRecordings"), rowsBefore + 1);
        QTRY_COMPARE(TestSql::scalar("select status from localRecordings where id = ?", {id}).toInt(),
                     int(RecordingStatus::Finished));
        bar->onStopBtn();
    }

    // Only a station row records; anything else leaves the store and the button alone.
    void onlyStationsRecord_data()
    {
        QTest::addColumn<QVariantMap>("roles"); // empty: no current row
        QTest::newRow("no row") << QVariantMap{};
        QTest::newRow("local recording") << QVariantMap{{"256", "201"}, {"258", "Aufnahme"}, {"290", 1}};
        QTest::newRow("Funkwolke recording") << QVariantMap{{"256", "55"}, {"290", 2}};
        QTest::newRow("podcast") << QVariantMap{{"256", "3301"}, {"290", 4}};
        QTest::newRow("subscribed podcast") << QVariantMap{{"256", "3301"}, {"290", 5}};
        QTest::newRow("external address") << QVariantMap{{"256", "1"}, {"290", 7}};
        QTest::newRow("row without a type") << QVariantMap{{"256", "12"}};
    }

    void onlyStationsRecord()
    {
        QFETCH(QVariantMap, roles);
        if (!roles.isEmpty()) {
            rows.replace({rolesOf(roles)});
            bar->setIndex(rows.index(0, 0));
        }
        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(TestSql::count("localRecordings"), 0);
        QCOMPARE(TestSql::count("localRecordingLogos"), 0);
    }

    // A refused row, or a refused logo, stores neither, records nothing and says so.
    void refusedInsert_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("recording row refused") << "localRecordings";
        QTest::newRow("logo refused") << "localRecordingLogos";
    }

    void refusedInsert()
    {
        QFETCH(QString, table);
        QVERIFY(TestSql::exec(QStringLiteral("create trigger refuse before insert on %1 "
                                             "begin select raise(abort, 'refused'); end")
                                  .arg(table)));
        showStation();
        recordButton()->click();
        QCOMPARE(recordState(), QStringLiteral("idle"));
        QCOMPARE(TestSql::count("localRecordings"), 0);
        QCOMPARE(TestSql::count("localRecordingLogos"), 0);
        QTRY_COMPARE(errorText(), QStringLiteral("Aufnahme konnte nicht angelegt werden."));
        // Nor does the station start for a recording that is not there.
        QCOMPARE(recorder->starts(), QStringList{});
    }

    // Progress shows only for the bar's own episode ("<podcast id>|<episode row>") and only
    // while a download is under way.
    void downloadProgress_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("progress"); // -1: the manager knows no such download
        QTest::addColumn<QString>("shown");
        QTest::newRow("own episode") << "3301|1" << 42 << "Lade... 42 %";
        QTest::newRow("own episode, starting") << "3301|1" << 0 << "Lade... 0 %";
        QTest::newRow("own episode, complete") << "3301|1" << 100 << "Lade... 100 %";
        QTest::newRow("no such download") << "3301|1" << -1 << "Bereit";
        QTest::newRow("details still asked for") << "3301|1" << -5 << "Bereit";
        QTest::newRow("other episode") << "3301|2" << 42 << "Bereit";
        QTest::newRow("other podcast") << "3302|1" << 42 << "Bereit";
        QTest::newRow("row as a prefix") << "3301|10" << 42 << "Bereit";
        QTest::newRow("three parts") << "3301|1|1" << 42 << "Bereit";
        QTest::newRow("cloud recording key") << "3301" << 42 << "Bereit";
    }

    void downloadProgress()
    {
        QFETCH(QString, key);
        QFETCH(int, progress);
        QFETCH(QString, shown);
        playSecondEpisode();
        podcastManager* manager = podcastManager::instance();
        if (progress != -1)
            manager->progressTable.insert(key, progress);
        emit manager->updateProgress(key);
        QCOMPARE(status(), shown);
    }

    // Without a download of its own, or once another row is shown, the bar shows no progress
    // and plays nothing when a download ends.
    void noOwnDownloadNoProgress_data()
    {
        QTest::addColumn<bool>("downloadFirst");
        QTest::newRow("never fetched") << false;
        QTest::newRow("another row shown since") << true;
    }

    void noOwnDownloadNoProgress()
    {
        QFETCH(bool, downloadFirst);
        if (downloadFirst) {
            playSecondEpisode();
            bar->setIndex(bar->currentIndex());
        } else {
            rows.replace({ViewTest::row({{R::IdRole, "3301"}, {R::ItemTypeRole, 5}})});
            bar->setIndex(rows.index(0, 0));
        }
        QVERIFY(!bar->autoDownloadRunning());
        recorder->calls.clear();
        podcastManager* manager = podcastManager::instance();
        manager->progressTable.insert(QStringLiteral("3301|1"), 42);
        emit manager->updateProgress(QStringLiteral("3301|1"));
        emit manager->done(QStringLiteral("3301|1"), true);
        QCOMPARE(status(), QStringLiteral("Bereit"));
        QVERIFY(!host->findChild<splashScreen*>());
        QCOMPARE(recorder->starts(), QStringList{});
    }

    // The end of the own download plays the episode at once, without a play request (no splash)
    // and without fetching it again, also when its file was not stored: the audio side reports
    // the missing episode then.
    void downloadEnd_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("stored"); // the episode's file is in the store
        QTest::addColumn<QStringList>("starts");
        QTest::newRow("own episode fetched") << "3301|1" << true << true << QStringList{"episode E2"};
        QTest::newRow("own episode fetched, path not stored") << "3301|1" << true << false << QStringList{"episode E2"};
        QTest::newRow("own episode failed") << "3301|1" << false << false << QStringList{"episode E2"};
        QTest::newRow("other episode fetched") << "3301|0" << true << true << QStringList{};
        QTest::newRow("other podcast failed") << "3302|1" << false << false << QStringList{};
    }

    void downloadEnd()
    {
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QFETCH(bool, stored);
        QFETCH(QStringList, starts);
        playSecondEpisode();
        if (stored)
            storeEpisodeFile(QStringLiteral("E2"));
        QSignalSpy requests(bar.data(), &playerWidget::playRequested);
        emit podcastManager::instance()->done(key, ok);
        QCOMPARE(requests.count(), 0);
        QVERIFY(!host->findChild<splashScreen*>());
        // Exactly the start of the table: nothing is fetched again.
        QCOMPARE(recorder->starts(), starts);
    }
};

HALVANA_TEST_MAIN_GUI(tst_playerBarRecording)
#include "tst_playerBarRecording.moc"
