#include "BareStreamer.h"
#include "FrontEndFixture.h"
#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"
#include "support/OwnSoundServer.h"
#include "support/RunQueueWatch.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include "base/PlayerDaemonBase.h"
#include "base/playerWidgetBase.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <signal.h>

namespace {
constexpr int kRate = 44100;

StreamFormat mp3Format()
{
    StreamFormat f;
    f.sampleRate = kRate;
    f.formatId = kFormatMPEGLayer3;
    f.framesPerPacket = 1152;
    f.channelsPerFrame = 2;
    return f;
}

// A station as the output meets it: decoded pieces at the pace of their sound, a 440 Hz tone.
class PacedStation
{
public:
    explicit PacedStation(CAudioPlay* player)
        : source(player)
    {
        source.streamFormat[0] = mp3Format();
        source.InitOutputDecoder();
    }
    ~PacedStation() { end(); }

    void start(int seconds)
    {
        feeder = std::thread([this, seconds] {
            using namespace std::chrono;
            const auto start = steady_clock::now();
            const qint64 total = qint64(seconds) * kRate;
            std::vector<float> piece;
            for (qint64 at = 0; at < total && !quit; at += 2304) {
                std::this_thread::sleep_until(start + microseconds((at + 2304) * 1000000 / kRate));
                piece.resize(2 * 2304);
                for (int k = 0; k < 2304; ++k)
                    piece[size_t(2 * k)] = piece[size_t(2 * k + 1)] =
                        0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(at + k) / kRate));
                source.AddDataStreamBuffer(reinterpret_cast<char*>(piece.data()), 2304 * 8, 2304, nullptr, 1);
            }
        });
    }
    void end()
    {
        quit = true;
        source.Stop();
        if (feeder.joinable())
            feeder.join();
    }

private:
    BareStreamer source;
    std::thread feeder;
    std::atomic<bool> quit{false};
};

// A file played by the player core into the output, as the player bar starts it.
struct FilePlayback
{
    CAudioPlay player;
    int ends = 0;
    bool play(cWavOutput* output, const QString& fixture, int from = 0)
    {
        player.Init();
        QObject::connect(&player, &CAudioPlay::endOfFile, &player, [this] { ++ends; });
        QByteArray path = QFile::encodeName(TestEnv::fixture(fixture));
        if (!player.PlayFile(path.data()))
            return false;
        player.SetOutputDevice(output);
        return player.Start(from, 0);
    }
};

QStringList statusTexts(const QSignalSpy& infos)
{
    QStringList out;
    for (const QList<QVariant>& i : infos)
        if (i.at(0).value<playerWidgetBase::INFOTYPE>() == playerWidgetBase::STATUS)
            out << i.at(1).toString();
    return out;
}

int podcastUsageRows()
{
    QSqlQuery q(QStringLiteral("select count(*) from podcast_usage"));
    return q.next() ? q.value(0).toInt() : -1;
}

int episodeListens()
{
    QSqlQuery q(QStringLiteral("select coalesce(sum(listen_count), 0) from podcasts_folgen"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The playback streams the server holds (this process's queues among them); -1 when it did not answer.
int serverStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return -1;
    const QByteArray out = pactl.readAllStandardOutput().trimmed();
    return out.isEmpty() ? 0 : out.count('\n') + 1;
}
} // namespace

// A playback whose sound server stands still, dies or comes back. Runs against a PulseAudio
// daemon of its own (started like the test bed's), since it stops and kills it.
class tst_soundserverloss : public QObject
{
    Q_OBJECT
    OwnSoundServer server;
    TestServer streams{QStringLiteral("stream_server.py")};

    // After a restart it waits until this process's queues reach the new server: for half a second
    // after it found none the process turns every new queue away, and a playback begun at once
    // would fail against a server that is there.
    bool serverUp()
    {
        if (server.running())
            return true;
        return server.restart() && QTest::qWaitFor(queueReachesServer, 10000);
    }

    static bool queueReachesServer()
    {
        const std::unique_ptr<OutputQueue> queue = OutputQueue::create(
            AudioFormats::outputFormat(), [](void*, OutputQueue*, OutputBuffer*) {}, nullptr);
        return queue && !queue->hasFailed();
    }

    enum Kind
    {
        Station,
        LocalFile,
        Episode
    };

    // The player bar's front end in a store of its own, started on a station, a local recording or
    // a downloaded episode, as a click on its tile starts it.
    struct FrontEndPlay
    {
        QTemporaryDir dir;
        std::unique_ptr<podcastSeriesDataModel> series;
        std::unique_ptr<audioPlayer> ap;
        std::unique_ptr<QSignalSpy> infos;
        std::unique_ptr<QSignalSpy> ends;

        bool start(int kind, const TestServer& streams)
        {
            FrontEnd::freshStore(dir.path(), QStringLiteral("WAV"));
            const QString file = dir.path() + QStringLiteral("/folge.mp3");
            if (!QFile::copy(TestEnv::fixture(QStringLiteral("sine440_60s.mp3")), file))
                return false;
            QString station;
            QString recording;
            if (kind == Station) {
                station = FrontEnd::addOwnStation(
                    QStringLiteral("Sender"),
                    streams.url(QStringLiteral("/stream/stream_10s_128k.mp3?pace=real&metaint=0")).toString());
            } else if (kind == LocalFile) {
                const QDateTime at(QDate(2016, 5, 16), QTime(10, 0));
                recording = FrontEnd::addRecording("-1", "Sender", "Sendung", at, at.addSecs(60), 2);
                FrontEnd::addFileRow(recording, file, 1);
            } else {
                QSqlQuery q;
                if (!q.exec(QStringLiteral("insert into podcasts (id,title) values (77,'Pod')")))
                    return false;
                q.prepare("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad,listen_count,datum,"
                          "mark_for_removal) values (77,'Folge','http://example.org/a.mp3',:f,0,'2024-01-01',0)");
                q.bindValue(":f", file);
                if (!q.exec())
                    return false;
                series = std::make_unique<podcastSeriesDataModel>();
                series->podcastIndex = Database::instance()->getLocalPodcastDetails(QStringLiteral("77"));
                series->fetchMore(QModelIndex());
                if (series->rowCount() != 1)
                    return false;
            }
            ap = std::make_unique<audioPlayer>();
            ap->outputDevice = new cWavOutput(); // the audio player frees it
            infos = std::make_unique<QSignalSpy>(ap.get(), &audioPlayer::info);
            ends = std::make_unique<QSignalSpy>(ap.get(), &audioPlayer::endOfFile);
            if (kind == Station)
                ap->playChannel(station);
            else if (kind == LocalFile)
                ap->playlocalRecording(recording, 0);
            else
                ap->playPodcast(series->index(0, 0));
            return true;
        }
        bool saysUnreachable() const
        {
            const QStringList texts = statusTexts(*infos);
            return !texts.isEmpty() && texts.last() == QStringLiteral("stream nicht erreichbar");
        }
        // A file or an episode stopped as a failure: one end, not reached; nothing counted as listened.
        void checkFailedFile()
        {
            QTRY_COMPARE(ends->count(), 1);
            QCOMPARE(ends->first().first().toBool(), false);
            QVERIFY(!ap->player);
            QCOMPARE(episodeListens(), 0);
            QCOMPARE(podcastUsageRows(), 0);
            QVERIFY(saysUnreachable());
        }
        ~FrontEndPlay()
        {
            ap.reset();
            series.reset();
            FrontEnd::settle();
            Database::destroyInstance();
        }
    };

    // The first sound at the sink from `since` (SinkMonitor::now()) on, in seconds; -1 for none
    // within `seconds`.
    static double firstSoundAfter(double since, int seconds)
    {
        SinkMonitor monitor;
        if (!monitor.start())
            return -2.0;
        QTest::qWait(seconds * 1000 + SinkMonitor::kLatencyMs + 500);
        monitor.stop();
        const int first = monitor.firstSoundFrame();
        return first < 0 ? -1.0 : monitor.clockSecondsOf(first) - since;
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PULSEAUDIO_PROGRAM();
        QVERIFY(server.start());
        QVERIFY2(streams.start(), qPrintable(streams.errorText()));
    }

    // A case's store folder goes with it, and the log written into it too: a line logged after it
    // (the output's last word on the server) would make the folder anew and leave it in /tmp.
    void cleanup() { PlayerDaemonBase::setLogFilePath(QString()); }

    // The window's volume, mute, pause and stop while the server is stopped: across the output's
    // wait for its buffers (10 s) and its new queue, which the stopped server does not answer, and
    // a Play that opens a queue on it. Each returns at once.
    void controlsAnswerWhileTheServerStandsStill()
    {
        QVERIFY(serverUp());
        cWavOutput output;
        auto first = std::make_unique<FilePlayback>();
        QVERIFY(first->play(&output, QStringLiteral("sine440_60s.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(output.heardPosition() > 1.0, 10000);
        QVERIFY(server.pause());
        struct Resume
        {
            OwnSoundServer* s;
            ~Resume() { s->resume(); }
        } resume{&server};
        qint64 slowest[4] = {0, 0, 0, 0};
        qint64 slowestWall[4] = {0, 0, 0, 0};
        const char* names[4] = {"volume", "mute", "pause", "stop"};
        // A call that waits on the stopped server never returns before it resumes; what a busy
        // machine adds is time our threads spent waiting for a core, which is not counted.
        RunQueueWatch cores;
        auto timed = [&](int which, const std::function<void()>& call) {
            QElapsedTimer t;
            cores.restart();
            t.start();
            call();
            const qint64 wall = t.elapsed();
            const RunQueueWatch::Waits waited = cores.waits();
            slowestWall[which] = std::max(slowestWall[which], wall);
            slowest[which] = std::max(slowest[which], wall - waited.ownMs - waited.largestOtherMs);
        };
        QElapsedTimer frozen;
        frozen.start();
        for (int step = 0; frozen.elapsed() < cWavOutput::kBufferTimeoutMs + 4000; ++step) {
            timed(0, [&] { output.setVolume(step % 2 ? 0.5f : 0.8f, false); });
            timed(1, [&] { output.setVolume(0.8f, step % 2 == 0); });
            QTest::qWait(100);
        }
        // Pause as the player core does it: the sound ends, the player thread goes.
        double kept = -1.0;
        timed(2, [&] {
            kept = output.Silence();
            first->player.Stop();
        });
        first->player.RemoveOutputDevice(&output);
        first.reset();
        // Play again where it was heard, on the stopped server, and stop.
        FilePlayback second;
        QVERIFY(second.play(&output, QStringLiteral("sine440_60s.mp3"), int(std::max(0.0, kept))));
        QTest::qWait(1000);
        timed(3, [&] {
            output.Silence();
            second.player.Stop();
        });
        second.player.RemoveOutputDevice(&output);
        for (int i = 0; i < 4; ++i) {
            qInfo("%s: %lld ms at most beside waits for a core (%lld ms with them)", names[i], slowest[i],
                  slowestWall[i]);
            QVERIFY2(slowest[i] <= 100, names[i]);
        }
    }

    // The server dies under a file and none comes back: the file stops as a failure, where it was
    // heard; it is never played on unheard to its end.
    void aFileWithoutServerFailsWhereItWasHeard()
    {
        QVERIFY(serverUp());
        cWavOutput output;
        QSignalSpy errors(&output, &cOutputDevice::Error);
        FilePlayback file;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(file.play(&output, QStringLiteral("stream_10s_128k.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(output.heardPosition() > 1.5, 10000);
        QVERIFY(!output.queue->usesNullOutput());
        const double heard = output.heardPosition();
        server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        QCOMPARE(errors.first().first().toInt(), cWavOutput::kOutputStalled);
        // Past where the file would have ended unheard.
        QTest::qWait(int(std::max<qint64>(0, 13000 - clock.elapsed())));
        QCOMPARE(file.ends, 0);
        QCOMPARE(errors.count(), 1);
        QElapsedTimer t;
        t.start();
        const double kept = output.Silence();
        QVERIFY(file.player.Stop());
        QVERIFY(t.elapsed() < 1000);
        file.player.RemoveOutputDevice(&output);
        qInfo("heard %.2f s when the server died, kept %.2f s", heard, kept);
        QVERIFY2(kept >= heard - 0.5 && kept <= heard + 0.6, qPrintable(QString::number(kept)));
    }

    // The same through the player bar's front end: the file stops as a failure (an end of file
    // that was not reached, so the play sequence stays), the bar is told so, and it shows where
    // the sound stopped, from where a later Play resumes.
    void theFrontEndStopsAFileThatNobodyHears()
    {
        QVERIFY(serverUp());
        QTemporaryDir dir;
        FrontEnd::freshStore(dir.path(), QStringLiteral("WAV"));
        const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
        const QString id = FrontEnd::addRecording("-1", "Sender", "Sendung", start, start.addSecs(60), 2);
        FrontEnd::addFileRow(id, TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3")), 1);
        auto ap = std::make_unique<audioPlayer>();
        auto* output = new cWavOutput(); // the audio player frees it
        ap->outputDevice = output;
        QSignalSpy ends(ap.get(), &audioPlayer::endOfFile);
        QSignalSpy infos(ap.get(), &audioPlayer::info);
        QSignalSpy times(ap.get(), &audioPlayer::timeChanged);
        QElapsedTimer clock;
        clock.start();
        ap->playlocalRecording(id, 0);
        QTRY_VERIFY_WITH_TIMEOUT(output->heardPosition() > 1.5, 10000);
        const double heard = output->heardPosition();
        server.kill();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
        QCOMPARE(ends.first().first().toBool(), false);
        QTRY_VERIFY(!infos.isEmpty()
                    && infos.last().at(0).value<playerWidgetBase::INFOTYPE>() == playerWidgetBase::STATUS
                    && infos.last().at(1).toString() == QStringLiteral("stream nicht erreichbar"));
        const int shown = times.last().at(0).toInt();
        qInfo("heard %.2f s when the server died, the bar shows %d s", heard, shown);
        QVERIFY2(std::abs(shown - heard) <= 1.0, qPrintable(QString::number(shown)));
        // Past where the file would have ended unheard: nothing more.
        QTest::qWait(int(std::max<qint64>(0, 13000 - clock.elapsed())));
        QCOMPARE(ends.count(), 1);
        ap.reset();
        FrontEnd::settle();
    }

    // The server is killed under a station and started again on the same socket, as a desktop
    // does: the station is said to fail meanwhile, once, and is heard on the new server.
    void aStationPlaysOnOnANewServer()
    {
        QVERIFY(serverUp());
        cWavOutput output;
        QSignalSpy errors(&output, &cOutputDevice::Error);
        QSignalSpy restored(&output, &cOutputDevice::OutputRestored);
        CAudioPlay player;
        PacedStation station(&player);
        player.SetOutputDevice(&output);
        station.start(30);
        QTRY_VERIFY_WITH_TIMEOUT(output.heardPosition() >= 0.0, 10000);
        QTest::qWait(1500);
        server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 10000);
        QCOMPARE(errors.first().first().toInt(), cWavOutput::kOutputStalled);
        QTest::qWait(2000); // a while without any server
        QVERIFY(server.restart());
        const double back = SinkMonitor::now();
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(!restored.isEmpty(), 10000);
        QTest::qWait(3000);
        QTest::qWait(SinkMonitor::kLatencyMs + 1000);
        monitor.stop();
        station.end();
        player.RemoveOutputDevice(&output);
        QCOMPARE(errors.count(), 1);
        const int first = monitor.firstSoundFrame();
        QVERIFY2(first >= 0, "nothing was heard on the new server");
        const double after = monitor.clockSecondsOf(first) - back;
        qInfo("sound on the new server %.2f s after it started", after);
        QVERIFY2(after <= 5.0, qPrintable(QString::number(after)));
        // From a second after the first sound it plays on without a gap.
        const SinkMonitor::Continuity c = monitor.continuity(first + kRate, monitor.lastSoundFrame() + 1);
        QVERIFY2(c.problem().isEmpty(), qPrintable(c.text()));
    }

    void aPlaybackStartedWithoutServer_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("station") << int(Station);
        QTest::newRow("local recording") << int(LocalFile);
        QTest::newRow("downloaded episode") << int(Episode);
    }

    // No sound server runs when the playback starts (killed, or not started yet, as at a login):
    // it is a lost server from the start, never a silent playback shown as playing. A file or an
    // episode stops as a failure (no end of file, so the sequence stays; no listen counted); a
    // station says it fails and plays by itself once a server starts on the same socket.
    void aPlaybackStartedWithoutServer()
    {
        QFETCH(int, kind);
        QVERIFY(serverUp());
        server.kill();
        FrontEndPlay play;
        QElapsedTimer shown;
        shown.start();
        QVERIFY(play.start(kind, streams));
        // Said at once (about a second here); the bound leaves room for a sanitizer build on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(play.saysUnreachable(), 5000);
        qInfo("the failure shown %lld ms after the start", shown.elapsed());
        if (kind != Station) {
            play.checkFailedFile();
            return;
        }
        QTest::qWait(1500); // the station's pieces go on arriving, unheard
        QVERIFY(play.saysUnreachable());
        QCOMPARE(play.ends->count(), 0);
        QVERIFY(server.restart());
        const double after = firstSoundAfter(SinkMonitor::now(), 5);
        qInfo("the station's sound %.2f s after the server started", after);
        QVERIFY2(after >= 0.0 && after <= 5.3, qPrintable(QString::number(after)));
        QVERIFY(!play.saysUnreachable());
        QCOMPARE(play.ends->count(), 0);
    }

    void aPlayWhileTheServerStandsStill_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("station") << int(Station);
        QTest::newRow("local recording") << int(LocalFile);
    }

    // Play is pressed while the server stands still (SIGSTOP) for 15 s, longer than the queue waits
    // for its answers: the station is heard once the server goes on, the file fails. The streams
    // asked for meanwhile are withdrawn from the server once it answers.
    void aPlayWhileTheServerStandsStill()
    {
        QFETCH(int, kind);
        QVERIFY(serverUp());
        {
            // This process talks to the server already, as a window that played before.
            cWavOutput output;
            FilePlayback warm;
            QVERIFY(warm.play(&output, QStringLiteral("stream_10s_128k.mp3")));
            QTRY_VERIFY_WITH_TIMEOUT(output.heardPosition() >= 0.0, 10000);
            output.Silence();
            warm.player.Stop();
            warm.player.RemoveOutputDevice(&output);
        }
        QTRY_COMPARE_WITH_TIMEOUT(serverStreams(), 0, 5000);
        QVERIFY(server.pause());
        struct Resume
        {
            OwnSoundServer* s;
            ~Resume() { s->resume(); }
        } resume{&server};
        auto play = std::make_unique<FrontEndPlay>();
        QVERIFY(play->start(kind, streams));
        QTest::qWait(15000); // the server stands still meanwhile
        QVERIFY(server.resume());
        const double back = SinkMonitor::now();
        if (kind == Station) {
            const double after = firstSoundAfter(back, 5);
            qInfo("the station's sound %.2f s after the server went on", after);
            QVERIFY2(after >= 0.0 && after <= 5.3, qPrintable(QString::number(after)));
            QCOMPARE(play->ends->count(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(play->saysUnreachable(), 5000);
            play->checkFailedFile();
        }
        play.reset();
        QTRY_COMPARE_WITH_TIMEOUT(serverStreams(), 0, 5000);
    }
};

HALVANA_TEST_MAIN_CORE(tst_soundserverloss)
#include "tst_soundserverloss.moc"
