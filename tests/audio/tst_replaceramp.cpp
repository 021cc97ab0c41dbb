#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include "FrontEndFixture.h"

#include "audio/CAudioPlay.h"
#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/podcastSeriesDataModel.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

using namespace FrontEnd;

namespace {
// A tone of 44100/128 Hz at half scale: its own largest one-sample step is 0.5 x 2 pi / 128.
constexpr int kPeriod = 128;
constexpr double kAmplitude = 0.5;
} // namespace

// One playback replaced at once by another (an episode pressed again, a station switched): the front
// end stops the first and closes its output before it starts the next. What a sink of the private
// daemon plays is recorded from before the first play: the first sound must end as the fade-out its
// stop writes, on a sink that rewinds and on one that cannot, in every sample format.
class tst_replaceramp : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QModelIndex episode;
    std::unique_ptr<podcastSeriesDataModel> series;
    QModelIndex shortEpisode; // 2.5 s
    std::unique_ptr<podcastSeriesDataModel> shortSeries;

    static cWavOutput* sound(audioPlayer& ap) { return qobject_cast<cWavOutput*>(ap.outputDevice); }

    // Waits until the playback that plays now was heard for `seconds`.
    static bool heardFor(audioPlayer& ap, CAudioPlay* player, double seconds)
    {
        return QTest::qWaitFor(
            [&] { return ap.player == player && sound(ap) && sound(ap)->heardPosition() >= seconds; }, 15000);
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        dir = std::make_unique<QTemporaryDir>();
        freshStore(dir->path(), QStringLiteral("MP3"));
        const QString file = dir->filePath(QStringLiteral("folge.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            file, 6.0, [](double t) { return float(kAmplitude * std::sin(2.0 * M_PI * 44100.0 * t / kPeriod)); }));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("insert into podcasts (id,title) values (91,'Pod')")));
        q.prepare("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad,listen_count,datum,"
                  "mark_for_removal) values (91,'Folge','http://example.org/a.wav',:f,0,'2024-01-01',0)");
        q.bindValue(":f", file);
        QVERIFY(q.exec());
        // A short one, for the replays after an end.
        const QString shortFile = dir->filePath(QStringLiteral("kurz.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            shortFile, 2.5, [](double t) { return float(kAmplitude * std::sin(2.0 * M_PI * 44100.0 * t / kPeriod)); }));
        q.prepare("insert into podcasts (id,title) values (92,'Kurz')");
        QVERIFY(q.exec());
        q.prepare("insert into podcasts_folgen (podcast_id,titel,enclosure_url,datei_pfad,listen_count,datum,"
                  "mark_for_removal) values (92,'Kurz','http://example.org/b.wav',:f,0,'2024-01-01',0)");
        q.bindValue(":f", shortFile);
        QVERIFY(q.exec());
        shortSeries = std::make_unique<podcastSeriesDataModel>();
        shortSeries->podcastIndex = Database::instance()->getLocalPodcastDetails(QStringLiteral("92"));
        shortSeries->fetchMore(QModelIndex());
        QCOMPARE(shortSeries->rowCount(), 1);
        shortEpisode = shortSeries->index(0, 0);
        series = std::make_unique<podcastSeriesDataModel>();
        series->podcastIndex = Database::instance()->getLocalPodcastDetails(QStringLiteral("91"));
        series->fetchMore(QModelIndex());
        QCOMPARE(series->rowCount(), 1);
        episode = series->index(0, 0);
    }

    void cleanupTestCase()
    {
        series.reset();
        shortSeries.reset();
        Database::destroyInstance();
    }

    void aReplacedPlaybackEndsInARamp_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("noRewinds");
        for (const char* format : {"float32le", "s16le", "s32le"}) {
            QTest::addRow("%s, a sink that cannot rewind", format) << QString::fromLatin1(format) << true;
            QTest::addRow("%s, a sink that rewinds", format) << QString::fromLatin1(format) << false;
        }
    }
    void aReplacedPlaybackEndsInARamp()
    {
        QFETCH(QString, format);
        QFETCH(bool, noRewinds);
        SinkMonitor::OwnSink::Options options;
        options.format = format;
        options.noRewinds = noRewinds;
        SinkMonitor::OwnSink sink(options);
        QVERIFY2(sink.ok(), qPrintable(sink.errorText()));
        const int rate = SinkMonitor::kRate;

        SinkMonitor monitor(sink.monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        auto ap = std::make_unique<audioPlayer>();
        ap->playPodcast(episode);
        CAudioPlay* first = ap->player;
        QVERIFY(first);
        QVERIFY2(heardFor(*ap, first, 1.5), "the first playback was not heard");
        // Pressed again: stopped, its output closed, and played anew, in one turn.
        const double replacedAfter = sound(*ap)->heardPosition();
        ap->playPodcast(episode);
        CAudioPlay* second = ap->player;
        QVERIFY(second && second != first);
        QVERIFY2(heardFor(*ap, second, 1.0), "the second playback was not heard");
        monitor.stop();
        ap->stop();
        ap.reset();
        settle();

        // From the first sound (its own fade-in) on: the first sound's end and the second's start.
        const int start = monitor.firstSoundFrame(0.001);
        QVERIFY2(start >= 0 && start + 2 * rate < monitor.frames(),
                 qPrintable(QStringLiteral("the first sound at frame %1 of %2").arg(start).arg(monitor.frames())));
        const double heard = monitor.toneSeconds(0, 44100.0 / kPeriod);
        QVERIFY2(heard > 2.2, qPrintable(QStringLiteral("%1 s of the tone heard, not both playbacks").arg(heard)));
        const QVector<float>& samples = monitor.samples();
        // A sink that rewinds mixes a new stream's first milliseconds again after its monitor gave them
        // out, so there a start is not judged: only from the first playback's steady tone up to where the
        // second playback's sound begins, after the quiet that the first one's fade-out leaves.
        int end = monitor.frames();
        if (!noRewinds) {
            auto quiet = [&](int n) {
                return std::fabs(samples[2 * n]) < 0.001 && std::fabs(samples[2 * n + 1]) < 0.001;
            };
            int n = start + rate;
            for (int run = 0; n < monitor.frames() && run < rate / 500; ++n)
                run = quiet(n) ? run + 1 : 0;
            while (n < monitor.frames() && quiet(n))
                ++n;
            QVERIFY2(n < monitor.frames(), "no quiet between the two playbacks: the second sounded over the first");
            end = n;
        }
        // Nothing louder than the tone: the two playbacks never sound together.
        const double loudest = std::max(monitor.peak(0, start + rate / 2, end), monitor.peak(1, start + rate / 2, end));
        QVERIFY2(loudest <= 1.05 * kAmplitude, qPrintable(QStringLiteral("a peak of %1").arg(loudest)));
        for (int ch = 0; ch < 2; ++ch) {
            int at = 0;
            const double tone = monitor.largestStep(ch, start + rate / 2, start + rate, &at);
            QVERIFY2(tone > 0.5 * kAmplitude * 2.0 * M_PI / kPeriod,
                     qPrintable(QStringLiteral("the first playback's tone was not heard (a step of %1)").arg(tone)));
            const double step = monitor.largestStep(ch, noRewinds ? start - rate / 100 : start + rate / 2, end, &at);
            QVERIFY2(step <= 1.5 * tone,
                     qPrintable(QStringLiteral("channel %1: a step of %2 at %3 s from the first sound (the tone's own "
                                               "%4); the replacement came at about %5 s")
                                    .arg(ch)
                                    .arg(step, 0, 'f', 4)
                                    .arg(double(at - start) / rate, 0, 'f', 3)
                                    .arg(tone, 0, 'f', 4)
                                    .arg(replacedAfter, 0, 'f', 3)));
        }
    }

    // An episode pressed again once it has ended plays from its start without a pause: twice, each time
    // right at the end of the playback before. Between an end and its replay the sink is quiet once;
    // after a replay's first sound, no gap.
    void anEpisodePressedAgainAfterItsEndPlaysOn()
    {
        SinkMonitor::OwnSink::Options options;
        options.noRewinds = true;
        SinkMonitor::OwnSink sink(options);
        QVERIFY2(sink.ok(), qPrintable(sink.errorText()));
        const int rate = SinkMonitor::kRate;
        SinkMonitor monitor(sink.monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        auto ap = std::make_unique<audioPlayer>();
        QSignalSpy ends(ap.get(), &audioPlayer::endOfFile);
        ap->playPodcast(shortEpisode);
        constexpr int kReplays = 2;
        for (int round = 0; round < kReplays; ++round) {
            QVERIFY2(QTest::qWaitFor([&] { return !ends.isEmpty() && ends.last().at(0).toBool(); }, 15000),
                     "the playback did not end");
            ends.clear();
            ap->playPodcast(shortEpisode);
            CAudioPlay* again = ap->player;
            QVERIFY(again);
            if (round + 1 == kReplays)
                QVERIFY2(heardFor(*ap, again, 1.5), "the replay was not heard");
        }
        monitor.stop();
        ap->stop();
        ap.reset();
        settle();

        const int start = monitor.firstSoundFrame(0.01);
        QVERIFY(start >= 0);
        const SinkMonitor::Continuity heard = monitor.continuity(start, monitor.lastSoundFrame(0.01), 0.01);
        // One quiet stretch between each end and its replay; each replay sounds on to its end (2.5 s), the
        // last one for the 1.5 s it was heard.
        QVERIFY2(heard.gapStarts.size() == kReplays, qPrintable(heard.text()));
        for (int i = 0; i < kReplays; ++i) {
            const double soundFrom = heard.gapStarts[i] + heard.gapMs[i] / 1000.0;
            const double soundTo =
                i + 1 < kReplays ? heard.gapStarts[i + 1] : monitor.lastSoundFrame(0.01) / double(rate);
            QVERIFY2(soundTo - soundFrom > (i + 1 < kReplays ? 2.4 : 1.4), qPrintable(heard.text()));
        }
    }
};

HALVANA_TEST_MAIN_CORE(tst_replaceramp)
#include "tst_replaceramp.moc"
