// The playback front end as the player bar drives it: stations of the store and of the portal
// (simulator) streaming from the stream server, a null sound output, the texts it sends, the
// usage rows it leaves, on-touch recordings and the stream-test reports.
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "base/Globals.h"
#include "data/RecordingStatus.h"
#include "data/podcastSeriesDataModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

using namespace FrontEnd;

namespace {
using Info = QPair<int, QString>;

QList<Info> infos(const QSignalSpy& spy)
{
    QList<Info> out;
    for (const QList<QVariant>& s : spy)
        out << Info(int(s.at(0).value<playerWidgetBase::INFOTYPE>()), s.at(1).toString());
    return out;
}

QStringList statusTexts(const QSignalSpy& spy)
{
    QStringList out;
    for (const Info& i : infos(spy))
        if (i.first == playerWidgetBase::STATUS)
            out << i.second;
    return out;
}

struct ListenRow
{
    QString streamId;
    QString url;
    QDateTime von;
    QDateTime bis;
    int connect;
};

QList<ListenRow> listenRows()
{
    QList<ListenRow> rows;
    QSqlQuery q(QStringLiteral("select stream_id,url,von,bis,durationconnect from listen_time order by id"));
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(),
                     QDateTime::fromString(q.value(2).toString(), "yyyyMMddhhmmss"),
                     QDateTime::fromString(q.value(3).toString(), "yyyyMMddhhmmss"), q.value(4).toInt()});
    return rows;
}

int podcastUsageRows(const QString& podcastId)
{
    QSqlQuery q;
    q.prepare("select count(*) from podcast_usage where podcast_id = :id");
    q.bindValue(":id", podcastId);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}
}

class tst_playbackfrontend : public QObject
{
    Q_OBJECT
    Servers servers;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<audioPlayer> ap;

    // The player bar's front end with its sound output (the null output here).
    audioPlayer* makePlayer()
    {
        ap = std::make_unique<audioPlayer>();
        ap->outputDevice = new cWavOutput();
        return ap.get();
    }
    // A podcast with its episodes (title, link, downloaded file or empty).
    static bool addPodcast(int id, const QList<QStringList>& episodes)
    {
        QSqlQuery q;
        if (!q.exec(QStringLiteral("insert into podcasts (id,title) values (%1,'Pod')").arg(id)))
            return false;
        q.prepare("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad,listen_count,datum,"
                  "mark_for_removal) values (:p,:t,:u,:f,0,'2024-01-01',0)");
        for (const QStringList& e : episodes) {
            q.bindValue(":p", id);
            q.bindValue(":t", e.at(0));
            q.bindValue(":u", e.at(1));
            q.bindValue(":f", e.at(2));
            if (!q.exec())
                return false;
        }
        return true;
    }
    // Waits until the sound of the current playback started (the first time report after the start).
    bool waitForSound(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return ap->player && ap->player->isRunning() && ap->trackingStarted; }, ms);
    }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        QVERIFY2(servers.start(), "stream server or portal simulator did not start");
    }

    void init()
    {
        servers.resetPortal();
        dir = std::make_unique<QTemporaryDir>();
        freshStore(dir->path(), QStringLiteral("MP3"));
        gLiveStreamScanner = false;
    }

    void cleanup()
    {
        ap.reset();
        settle(300);
        gLiveStreamScanner = false;
        Database::destroyInstance();
    }

    void positionReports_data()
    {
        using Reports = QList<QPair<int, int>>;
        QTest::addColumn<Reports>("reported");
        QTest::addColumn<Reports>("passed");
        QTest::newRow("a buffer's report repeating the second")
            << Reports{{5, 0}, {5, 0}, {5, 0}, {6, 0}, {6, 0}, {7, 0}} << Reports{{5, 0}, {6, 0}, {7, 0}};
        QTest::newRow("the duration changes alone") << Reports{{5, 0}, {5, 60}, {5, 60}} << Reports{{5, 0}, {5, 60}};
        QTest::newRow("a seek back to a second seen before")
            << Reports{{9, 60}, {3, 60}, {9, 60}} << Reports{{9, 60}, {3, 60}, {9, 60}};
        QTest::newRow("every report at 0 passes (a start)")
            << Reports{{0, 0}, {0, 0}, {0, 60}, {0, 60}} << Reports{{0, 0}, {0, 0}, {0, 60}, {0, 60}};
    }

    // The output reports every buffer; only a change reaches the window (each report wakes it).
    void positionReports()
    {
        using Reports = QList<QPair<int, int>>;
        QFETCH(Reports, reported);
        QFETCH(Reports, passed);
        CAudioPlay core;
        QSignalSpy spy(&core, &CAudioPlay::timeChanged);
        for (const auto& r : reported)
            core.OnTimeChange(r.first, r.second);
        Reports got;
        for (const QList<QVariant>& args : qAsConst(spy))
            got << qMakePair(args.at(0).toInt(), args.at(1).toInt());
        QCOMPARE(got, passed);
    }

    // The texts of a station that cannot be reached, in order, after the reset of the display.
    void unreachableStationTexts()
    {
        const int closedPort =
            QJsonDocument::fromJson(servers.stream.get("/control/info")).object().value("closed_port").toInt();
        const QString station = addOwnStation("Kaputt", QStringLiteral("http://127.0.0.1:%1/x.mp3").arg(closedPort));
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        QSignalSpy times(ap.get(), &audioPlayer::timeChanged);
        ap->playChannel(station);
        QCOMPARE(ap->mode, 1);
        QCOMPARE(times.count(), 1);
        QCOMPARE(times.at(0), (QList<QVariant>{0, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(statusTexts(spy),
                                  QStringList({"Lade...", "Lade Kaputt...", "stream nicht erreichbar"}), 10000);
        const QList<Info> all = infos(spy);
        QCOMPARE(all.at(1), Info(playerWidgetBase::BITRATE, QString()));
        QCOMPARE(all.at(2), Info(playerWidgetBase::STREAMTITLE, QString()));
        QCOMPARE(all.at(3).first, int(playerWidgetBase::POSITION));
        QVERIFY(listenRows().isEmpty());
    }

    // A stream's titles reach the bar without control characters (BEL, ESC, a C1 code, line
    // breaks between words).
    void streamTitlesLoseControlCharacters()
    {
        const QString station =
            addOwnStation("Titel", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=burst&metaint=8192"
                                                     "&title=%07Nachrichten%1B%5B1m%0D%0Aum%C2%9B%09Neun"));
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        ap->playChannel(station);
        const auto titles = [&spy] {
            QStringList out;
            for (const Info& i : infos(spy))
                if (i.first == playerWidgetBase::STREAMTITLE && !i.second.isEmpty())
                    out << i.second;
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!titles().isEmpty(), 10000);
        QCOMPARE(titles().first(), QStringLiteral("Nachrichten[1m um Neun"));
        ap->stop();
    }

    // A second request while a stream opens is refused; a stop during the opening cancels it
    // at once, and that opening starts nothing afterwards.
    void notSoHecticWhileOpening()
    {
        const QString station = addOwnStation("Langsam", servers.streamUrl("/silence?hold=30"));
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        QSignalSpy ends(ap.get(), &audioPlayer::endOfFile);
        ap->playChannel(station);
        QTRY_VERIFY(ap->openThread);

        ap->playExternUrl(
            Database::instance()->getIndexFromExternUrl("Extern", servers.streamUrl("/stream/stream_10s_128k.mp3")));
        QCOMPARE(statusTexts(spy).last(), QString("...nicht so hektisch..."));

        // The station is cached now, so its answer comes inside the call, before the
        // cancelled opening has reported its end.
        QElapsedTimer t;
        t.start();
        ap->playChannel(station);
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(0).toBool(), false);
        QCOMPARE(statusTexts(spy).last(), QString("...nicht so hektisch..."));
        settle(500);
        QVERIFY(!ap->player);
        QVERIFY(!ap->openThread);
        QVERIFY(!statusTexts(spy).contains("stream nicht erreichbar"));
    }

    // A stream that plays and then stalls (the server keeps the connection and sends nothing):
    // stop returns at once and reports a stop, not an end of the stream.
    void stopOnAStalledStream()
    {
        const QString station =
            addOwnStation("Stockend", servers.streamUrl("/stream/stream_10s_128k.mp3?prebuf=40000&rate=1&metaint=0"));
        makePlayer();
        QSignalSpy ends(ap.get(), &audioPlayer::endOfFile);
        QElapsedTimer sinceLastTime;
        int times = 0;
        connect(ap.get(), &audioPlayer::timeChanged, this, [&] {
            ++times;
            sinceLastTime.restart();
        });
        ap->playChannel(station);
        QTRY_VERIFY_WITH_TIMEOUT(times >= 3, 10000);
        // The 2.5 s of prebuffered audio are played: a stream reports each new second, so no
        // report for two and a half seconds means stalled.
        QTRY_VERIFY_WITH_TIMEOUT(sinceLastTime.elapsed() > 2500, 15000);
        QVERIFY(ap->player && ap->player->isRunning());
        QCOMPARE(ends.count(), 0);

        QElapsedTimer t;
        t.start();
        ap->stop();
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!ap->player);
        QCOMPARE(ends.count(), 1);
        QCOMPARE(ends.at(0).at(0).toBool(), false);
        settle(500);
        QCOMPARE(ends.count(), 1);
    }

    // A sound output that gave up (it took nothing for 10 s, and nothing once opened anew) reports it
    // from the player's thread; the bar shows it as it shows a stream that fails.
    void aSoundOutputThatGivesUpIsShown()
    {
        const QString station = addOwnStation("Stumm", servers.streamUrl("/stream/stream_10s_128k.mp3?metaint=0"));
        makePlayer();
        ap->playChannel(station);
        QTRY_VERIFY_WITH_TIMEOUT(ap->player && ap->player->isRunning(), 10000);
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        auto* output = ap->outputDevice;
        QThread* reporter = QThread::create([output] { emit output->Error(cWavOutput::kOutputStalled); });
        reporter->start();
        QVERIFY(reporter->wait(5000));
        delete reporter;
        QTRY_COMPARE(statusTexts(spy), QStringList({"stream nicht erreichbar"}));
    }

    // A live stream reports its position once per new second: every report crosses to the
    // window's thread, and a paced stream's pieces come several times a second.
    void liveStreamReportsEachSecondOnce()
    {
        const QString station = addOwnStation("Takt", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        makePlayer();
        QSignalSpy times(ap.get(), &audioPlayer::timeChanged);
        ap->playChannel(station);
        QTRY_VERIFY_WITH_TIMEOUT(!times.isEmpty() && times.last().at(0).toInt() >= 3, 15000);
        ap->stop();
        QList<int> positions;
        QStringList shown;
        for (const QList<QVariant>& report : qAsConst(times)) {
            positions << report.at(0).toInt();
            shown << report.at(0).toString();
        }
        // The opening announces 0 before the output's first report.
        for (int i = 1; i < positions.size(); ++i)
            if (positions.at(i) > 0)
                QVERIFY2(positions.at(i) != positions.at(i - 1), qPrintable(shown.join(' ')));
    }

    // The answer of another station's lookup (a detail pane) while the requested one is on its
    // way does not start that other station.
    void onlyTheRequestedStationStarts()
    {
        const QString url = servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real&station=4701");
        servers.setStation("4701", QJsonArray{QJsonObject{{"id", 47011}, {"url", url}}});
        const QJsonObject delay{{"action", "getStationDetailRaw"}, {"fault", "delay"}, {"ms", 1500}};
        servers.portal->post("/_sim/fault", QJsonDocument(delay).toJson(QJsonDocument::Compact));
        const QString other = addOwnStation("Andere", servers.streamUrl("/stream/stream_10s_128k.mp3?other=1"));
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        ap->playChannel("4701");
        QSignalSpy answers(Database::instance(), &Database::stationDetailResp);
        Database::getStationDetails(other);
        QTRY_VERIFY(answers.count() >= 1);
        QVERIFY(!ap->openThread);
        QVERIFY(!ap->player);
        QTRY_VERIFY_WITH_TIMEOUT(ap->player && ap->player->isRunning(), 10000);
        QCOMPARE(ap->getUrl(), url);
        QCOMPARE(ap->getStreamId().toString(), QString("47011"));
        QVERIFY(!statusTexts(spy).contains("Lade Andere..."));
    }

    // Details that do not come (the portal holds the request, or answers for another station
    // only) end "Lade..." after the bounded wait with the unreachable-station text; an answer
    // that comes later still plays: the held one for the same play, the right one on the next.
    void stationDetailsThatDoNotCome_data()
    {
        QTest::addColumn<QString>("portal");
        QTest::newRow("held") << "hold";
        QTest::newRow("answers for another id") << "other id";
    }
    void stationDetailsThatDoNotCome()
    {
        QFETCH(QString, portal);
        const int wait = audioPlayer::stationDetailWait();
        audioPlayer::setStationDetailWait(1500);
        const QString url = servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real&station=4701");
        const QJsonArray streams{QJsonObject{{"id", 47011}, {"url", url}}};
        servers.setStation(portal == "hold" ? "4701" : "4700", streams);
        if (portal == "hold")
            servers.portal->post("/_sim/fault", R"({"action": "getStationDetailRaw", "fault": "hold"})");
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        QSignalSpy params(ap.get(), &audioPlayer::streamParamsChanged);
        QElapsedTimer t;
        t.start();
        ap->playChannel("4701");
        QVERIFY(ap->awaitsStationDetails());
        QTRY_COMPARE_WITH_TIMEOUT(statusTexts(spy), QStringList({"Lade...", "stream nicht erreichbar"}), 10000);
        QVERIFY2(t.elapsed() >= 1400, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!ap->player);

        if (portal == "hold") {
            servers.portal->post("/_sim/release", "{}");
        } else {
            servers.setStation("4701", streams);
            ap->playChannel("4701");
        }
        QTRY_VERIFY_WITH_TIMEOUT(params.count() >= 1, 15000);
        QCOMPARE(ap->getUrl(), url);
        QVERIFY(statusTexts(spy).contains("Lade Sender 4701..."));
        audioPlayer::setStationDetailWait(wait);
    }

    // A station whose details come in time shows no error once the wait is over.
    void noErrorAfterATimelyAnswer()
    {
        const int wait = audioPlayer::stationDetailWait();
        audioPlayer::setStationDetailWait(1000);
        const QString url = servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real&station=4701");
        servers.setStation("4701", QJsonArray{QJsonObject{{"id", 47011}, {"url", url}}});
        makePlayer();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        QSignalSpy params(ap.get(), &audioPlayer::streamParamsChanged);
        ap->playChannel("4701");
        QTRY_VERIFY_WITH_TIMEOUT(params.count() >= 1, 10000);
        QVERIFY(!ap->awaitsStationDetails());
        QVERIFY(!statusTexts(spy).contains("stream nicht erreichbar"));
        audioPlayer::setStationDetailWait(wait);
    }

    void usageRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("playMs");
        QTest::addColumn<QString>("expectedStreamId");
        QTest::newRow("portal station, first of two streams, 2.5 s") << "streams" << 2500 << "11";
        QTest::newRow("portal station, one stream object, 2.5 s") << "object" << 2500 << "21";
        QTest::newRow("portal station, under 2 s") << "streams" << 600 << "";
        QTest::newRow("own station, 2.5 s") << "own" << 2500 << "";
    }

    // One listen_time row for a stream id after two seconds of sound, none otherwise.
    void usageRows()
    {
        QFETCH(QString, kind);
        QFETCH(int, playMs);
        QFETCH(QString, expectedStreamId);
        const QString url = servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real&first=1");
        QString station = "4701";
        if (kind == "streams")
            servers.setStation(station, QJsonArray{QJsonObject{{"id", 11}, {"url", url}},
                                                   QJsonObject{{"id", 12}, {"url", url + "&second=1"}}});
        else if (kind == "object")
            servers.setStation(station, QJsonObject{{"id", 21}, {"url", url}});
        else
            station = addOwnStation("Eigen", url);
        makePlayer();
        QElapsedTimer played; // the row can cover no more than this, however slow the machine
        played.start();
        ap->playChannel(station);
        if (kind == "own") {
            QTRY_VERIFY_WITH_TIMEOUT(ap->player && ap->player->isRunning(), 10000);
            QVERIFY(!ap->tracking);
            QVERIFY(!ap->getStreamId().isValid());
        } else {
            QVERIFY(waitForSound());
        }
        QCOMPARE(ap->getUrl(), url);
        QTest::qWait(playMs);
        ap->stop();
        const qint64 atMost = played.elapsed() / 1000 + 2; // whole seconds on both stamps
        settle();
        const QList<ListenRow> rows = listenRows();
        if (expectedStreamId.isEmpty()) {
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).streamId, expectedStreamId);
        QCOMPARE(rows.at(0).url, url);
        QVERIFY(rows.at(0).connect >= 0 && rows.at(0).connect < 10);
        const qint64 listened = rows.at(0).von.secsTo(rows.at(0).bis);
        QVERIFY2(listened >= 2 && listened <= atMost,
                 qPrintable(QStringLiteral("%1 s listened, %2 s at most").arg(listened).arg(atMost)));
    }

    // Recording while a station plays in the window: the station keeps playing, the row is
    // finished once by the stop of the recording.
    void onTouchRecording()
    {
        const QString station = addOwnStation("Sender", servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real"));
        makePlayer();
        ap->playChannel(station);
        QTRY_VERIFY_WITH_TIMEOUT(ap->player && ap->player->isRunning(), 10000);
        QTest::qWait(300);
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = addRecording(station, "Sender", "", now, now, 1);
        QSignalSpy finished(ap.get(), &audioPlayer::recordingFinished);
        ap->startOnTouchRecording(id);
        QCOMPARE(ap->mode, 2);
        QTest::qWait(2500);
        QCOMPARE(status(id), 1);
        ap->stopRecording();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(status(id), 2);
        QVERIFY(column(id, "endTime").toString() >= stamp(now.addSecs(2)));
        QVERIFY(ap->player && ap->player->isRunning()); // still playing
        settle();
        const QList<FileRow> rows = fileRows(id);
        QCOMPARE(rows.size(), 1);
        // Title empty: the channel name stands in.
        QCOMPARE(rows.at(0).filename, dir->path() + "/" + now.toString("yyyy-MM-dd") + " - Sender.mp3");
        const qint64 size = QFileInfo(rows.at(0).filename).size();
        QVERIFY2(size > 16000 && size < 16000 * 6, qPrintable(QString::number(size)));
        ap->stop();
        QCOMPARE(finished.count(), 1);
    }

    // A live recording started before its station's stream plays: it records from the stream's
    // first sound, or, when no sound comes (nothing plays, the stream is refused, the station's
    // details do not come), it ends once, without a file, by itself or at stopRecording: never
    // left running. A row the store does not give back never starts, and its stop ends it all
    // the same.
    void onTouchRecordingBeforeTheSound_data()
    {
        // "": nothing plays; "closed": a port nobody listens on; "held": the portal holds the
        // station's details
        QTest::addColumn<QString>("stream");
        QTest::addColumn<bool>("rowThere");
        QTest::addColumn<int>("endStatus");
        QTest::addColumn<int>("files");
        QTest::newRow("station still looked up")
            << "/stream/stream_10s_128k.mp3?pace=real" << true << int(RecordingStatus::Finished) << 1;
        QTest::newRow("nothing plays") << "" << true << int(RecordingStatus::StreamUnreachable) << 0;
        QTest::newRow("stream refused") << "closed" << true << int(RecordingStatus::StreamUnreachable) << 0;
        QTest::newRow("details do not come") << "held" << true << int(RecordingStatus::StreamUnreachable) << 0;
        QTest::newRow("no such row") << "" << false << 0 << 0;
    }

    void onTouchRecordingBeforeTheSound()
    {
        QFETCH(QString, stream);
        QFETCH(bool, rowThere);
        QFETCH(int, endStatus);
        QFETCH(int, files);
        makePlayer();
        QString url = servers.streamUrl(stream);
        if (stream == QLatin1String("closed")) {
            const int closedPort =
                QJsonDocument::fromJson(servers.stream.get("/control/info")).object().value("closed_port").toInt();
            url = QStringLiteral("http://127.0.0.1:%1/x.mp3").arg(closedPort);
        }
        QString station = addOwnStation("Sender", url);
        const int wait = audioPlayer::stationDetailWait();
        if (stream == QLatin1String("held")) {
            audioPlayer::setStationDetailWait(1500);
            servers.setStation("4701", QJsonArray{QJsonObject{{"id", 47011}, {"url", servers.streamUrl("/silence")}}});
            servers.portal->post("/_sim/fault", R"({"action": "getStationDetailRaw", "fault": "hold"})");
            station = QStringLiteral("4701");
        }
        const QDateTime now = QDateTime::currentDateTime();
        const QString id = rowThere ? addRecording(station, "Sender", "", now, now, 1) : QStringLiteral("999999");
        QSignalSpy finished(ap.get(), &audioPlayer::recordingFinished);
        if (!stream.isEmpty()) {
            // The own station's details come with the next poll, the portal's later: nothing
            // opens yet.
            ap->playChannel(station);
            QVERIFY(!ap->player);
        }
        ap->startOnTouchRecording(id);

        if (files > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(fileRows(id).size(), 1, 10000);
            const QString file = fileRows(id).at(0).filename;
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 16000, 10000);
            QCOMPARE(status(id), 1);
        } else if (stream == QLatin1String("closed") || stream == QLatin1String("held")) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        }
        if (stream == QLatin1String("held")) {
            audioPlayer::setStationDetailWait(wait);
            servers.portal->post("/_sim/release", "{}");
        }
        ap->stopRecording();
        QCOMPARE(finished.count(), 1);
        if (rowThere) {
            QTRY_COMPARE(status(id), endStatus);
            QVERIFY(column(id, "endTime").toString() >= stamp(now));
            QCOMPARE(fileRows(id).size(), files);
        }
        // Ended once: a further stop has nothing to end.
        ap->stopRecording();
        QCOMPARE(finished.count(), 1);
    }

    // Stream-test mode: every parameter report of a playback sends one report to the portal.
    void streamTestReports()
    {
        const QString url = servers.streamUrl("/stream/stream_10s_128k.mp3?pace=real");
        servers.setStation("4701", QJsonArray{QJsonObject{{"id", 47011}, {"url", url}}});
        gLiveStreamScanner = true;
        makePlayer();
        QSignalSpy params(ap.get(), &audioPlayer::streamParamsChanged);
        ap->playChannel("4701");
        QTRY_VERIFY_WITH_TIMEOUT(params.count() >= 1, 10000);
        QTest::qWait(1000);
        ap->stop();
        const int reported = params.count();
        QTRY_COMPARE_WITH_TIMEOUT(servers.portalRequests("path=/interfaces/scanner_interface").size(), reported, 10000);
        const QJsonObject first = servers.portalRequests("path=/interfaces/scanner_interface").at(0).toObject();
        const QString body = first.value("body").toString();
        QVERIFY2(body.contains("<streamId>47011</streamId>"), qPrintable(body));
        QVERIFY2(body.contains("<format>" + params.at(0).at(0).toString() + "</format>"), qPrintable(body));
        QTest::qWait(300);
        QCOMPARE(servers.portalRequests("path=/interfaces/scanner_interface").size(), reported);
    }

    void cloudRecording_data()
    {
        QTest::addColumn<bool>("localCopy");
        QTest::newRow("no local copy") << false;
        QTest::newRow("downloaded") << true;
    }

    // A Funkwolke recording plays its local copy, or says it cannot.
    void cloudRecording()
    {
        QFETCH(bool, localCopy);
        if (localCopy) {
            const QString file = dir->path() + "/kopie.mp3";
            QVERIFY(QFile::copy(TestEnv::fixture("sine440_128k_stereo.mp3"), file));
            const QString id = addRecording("4701", "Wellenkamm Hamburg 1", "Aufnahme 1: Rock",
                                            QDateTime::currentDateTime(), QDateTime::currentDateTime(), 2);
            QSqlQuery q;
            q.prepare("update localRecordings set recording_id = '51001' where id = :id");
            q.bindValue(":id", id);
            QVERIFY(q.exec());
            addFileRow(id, file, 1);
        }
        ap = std::make_unique<audioPlayer>();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        ap->playCloudRecording("51001");
        QVERIFY(qobject_cast<cWavOutput*>(ap->outputDevice));
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts(spy).size() >= 2, 10000);
        QCOMPARE(statusTexts(spy).at(0), QString("Lade..."));
        if (!localCopy) {
            QCOMPARE(statusTexts(spy).mid(1), QStringList{"Datei nicht abspielbar"});
            QVERIFY(!ap->player);
            return;
        }
        QCOMPARE(statusTexts(spy).at(1), QString("Lade Aufnahme 1: Rock..."));
        QVERIFY(ap->player);
        QTRY_VERIFY(ap->player->isRunning());
    }

    // Each start of a downloaded episode counts one listen and leaves one podcast_usage row, once
    // its sound is taken.
    void podcastEpisodes()
    {
        const QString file = dir->path() + "/folge.mp3";
        QVERIFY(QFile::copy(TestEnv::fixture("sine440_128k_stereo.mp3"), file));
        QVERIFY(addPodcast(
            77, {{"Geladen", "http://example.org/a.mp3", file}, {"Nicht geladen", "http://example.org/b.mp3", ""}}));
        podcastSeriesDataModel series;
        series.podcastIndex = Database::instance()->getLocalPodcastDetails("77");
        series.fetchMore(QModelIndex());
        QCOMPARE(series.rowCount(), 2);
        QModelIndex loaded, missing;
        for (int r = 0; r < 2; ++r) {
            const QModelIndex i = series.index(r, 0);
            (i.data(kalvoroDataModel::EpisodeTitleRole).toString() == "Geladen" ? loaded : missing) = i;
        }

        ap = std::make_unique<audioPlayer>();
        QSignalSpy spy(ap.get(), &audioPlayer::info);
        ap->playPodcast(missing);
        QVERIFY(infos(spy).contains(Info(playerWidgetBase::STREAMTITLE, "Nicht geladen")));
        QCOMPARE(statusTexts(spy).last(), QString("Podcastfolge nicht heruntergeladen."));
        QVERIFY(!ap->player);
        QCOMPARE(podcastUsageRows("77"), 0);

        for (int n = 1; n <= 2; ++n) {
            ap->playPodcast(loaded);
            QVERIFY(ap->player);
            QVERIFY(qobject_cast<cWavOutput*>(ap->outputDevice)); // made for the file play path
            QTRY_COMPARE(podcastUsageRows("77"), n);
            QCOMPARE(loaded.data(kalvoroDataModel::ListenCountRole).toInt(), n);
        }
        ap->stop();
        settle();
        QCOMPARE(podcastUsageRows("77"), 2);
        QVERIFY(listenRows().isEmpty());
    }

    // The bar resumes a paused file by a play and a seek in one turn. However long that turn takes
    // on a busy machine, nothing before the seek's second is read, reported or heard.
    void aSeekRightAfterThePlayIsWhereTheFileStarts()
    {
        const QString file = dir->path() + "/folge.mp3";
        QVERIFY(QFile::copy(TestEnv::fixture("sine440_128k_stereo.mp3"), file));
        QVERIFY(addPodcast(78, {{"Folge", "http://example.org/a.mp3", file}}));
        podcastSeriesDataModel series;
        series.podcastIndex = Database::instance()->getLocalPodcastDetails("78");
        series.fetchMore(QModelIndex());
        QCOMPARE(series.rowCount(), 1);

        makePlayer();
        ap->playPodcast(series.index(0, 0)); // reports the file's length at 0 s as it opens it
        QSignalSpy reports(ap.get(), &audioPlayer::timeChanged);
        QThread::msleep(300); // the window's thread kept from running on
        ap->seek(2);
        QVERIFY(reports.wait(5000));
        QTRY_VERIFY(reports.size() >= 2);
        for (const QList<QVariant>& r : qAsConst(reports))
            QVERIFY2(r.at(0).toInt() >= 2, qPrintable(QStringLiteral("a report at %1 s").arg(r.at(0).toInt())));
        ap->stop();
    }
};

HALVANA_TEST_MAIN_CORE(tst_playbackfrontend)
#include "tst_playbackfrontend.moc"
