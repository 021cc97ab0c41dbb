#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "support/OwnSoundServer.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

// The stream's own volume on the server belongs to the user's mixer, on a server as desktops run it:
// flat volumes (the sink follows its loudest stream) and module-stream-restore (a mixer's choice for a
// program comes back at its next stream). A daemon of this test's own, with both.
class tst_mixervolume : public QObject
{
    Q_OBJECT
    OwnSoundServer server;
    QTemporaryDir dir;
    QString tone;
    std::unique_ptr<cWavOutput> output;
    static constexpr double kAmplitude = 0.25;

    // What a playback met: when its change returned (steady clock) and the streams of this process on
    // the server right before its stop.
    struct Playback
    {
        std::chrono::steady_clock::time_point changed;
        QVector<SinkMonitor::SinkInput> streamsAtStop;
    };

    // Plays the tone through the output while the monitor records (from before the playback): `during`
    // runs once 0.6 s was heard, and the playback stops once 2 s were, and a second more than when
    // `during` returned (a mixer's command may take that long on a busy machine).
    bool play(SinkMonitor& monitor, const std::function<void()>& during, Playback* seen = nullptr)
    {
        auto player = std::make_unique<CAudioPlay>();
        player->Init();
        QByteArray path = QFile::encodeName(tone);
        if (!player->PlayFile(path.data()) || !monitor.start())
            return false;
        player->SetOutputDevice(output.get());
        player->Start(0, 0);
        auto heard = [this](double seconds) {
            return QTest::qWaitFor([this, seconds] { return output->heardPosition() >= seconds; }, 15000);
        };
        const bool ok = heard(0.6);
        if (ok)
            during();
        const auto changed = std::chrono::steady_clock::now();
        const bool whole = ok && heard(std::max(2.0, output->heardPosition() + 1.0));
        if (seen) {
            seen->changed = changed;
            seen->streamsAtStop = SinkMonitor::ownSinkInputs();
        }
        player->Stop();
        player->Close();
        monitor.stop();
        player.reset();
        // The stream has gone from the server.
        return QTest::qWaitFor([] { return SinkMonitor::ownSinkInputs().isEmpty(); }, 5000) && whole;
    }

    // The level (dBFS) of the left channel over [from, to) seconds after the first sound, with the
    // window's continuity.
    static SinkMonitor::Level levelAt(const SinkMonitor& monitor, double from, double to)
    {
        const int first = monitor.firstSoundFrame(0.001);
        if (first < 0 || first + int(to * SinkMonitor::kRate) > monitor.frames())
            return {};
        return monitor.level(0, first + int(from * SinkMonitor::kRate), first + int(to * SinkMonitor::kRate));
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PULSEAUDIO_PROGRAM();
        qputenv("HALVANA_PULSE_FLAT_VOLUMES", "yes");
        qputenv("HALVANA_PULSE_STREAM_RESTORE", "yes");
        const bool started = server.start();
        qunsetenv("HALVANA_PULSE_FLAT_VOLUMES");
        qunsetenv("HALVANA_PULSE_STREAM_RESTORE");
        QVERIFY(started);
        tone = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            tone, 6.0, [](double t) { return float(kAmplitude * std::sin(2.0 * M_PI * 440.0 * t)); }));
        output = std::make_unique<cWavOutput>();
    }
    void cleanupTestCase() { output.reset(); }

    // With flat volumes a stream asked louder than its sink raises the sink, which stays there: every
    // other program is louder afterwards. Halvana at volume 60 leaves the sink as it was.
    void flatVolumesLeaveTheSinkAsItWas()
    {
        const double before = SinkMonitor::sinkVolumePercent(QStringLiteral("halvana_test"));
        QVERIFY(before > 0.0);
        output->equalizer.masterGain = 0.6f;
        double during = -1.0;
        SinkMonitor monitor;
        QVERIFY(play(monitor, [&during] { during = SinkMonitor::sinkVolumePercent(QStringLiteral("halvana_test")); }));
        const double after = SinkMonitor::sinkVolumePercent(QStringLiteral("halvana_test"));
        const QString text = QStringLiteral("the sink at %1 %, %2 % while Halvana played, %3 % after")
                                 .arg(before)
                                 .arg(during)
                                 .arg(after);
        QVERIFY2(qAbs(during - before) < 0.1 && qAbs(after - before) < 0.1, qPrintable(text));
        // The level is the player's, in the samples.
        const QString problem =
            levelAt(monitor, 0.2, 0.5).problem(SinkMonitor::toDb(kAmplitude * 0.6 / std::sqrt(2.0)), 0.5);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A mixer's 50 % on Halvana's stream lowers what is heard by 18 dB, as for any program, and stands:
    // the next playback comes back at it (the sink set back to 100 % between them, so the level heard
    // tells whether the stream's own volume came back). The level after the change is measured from
    // when the mixer's command returned, and the stream measured is the one the mixer set.
    void aMixersChoiceStandsOverStopAndPlay()
    {
        output->equalizer.masterGain = 1.0f;
        bool set = false;
        int index = -1;
        Playback seen;
        SinkMonitor first;
        QVERIFY(play(
            first,
            [&set, &index] {
                const QVector<SinkMonitor::SinkInput> streams = SinkMonitor::ownSinkInputs();
                if (streams.size() == 1)
                    index = streams[0].index;
                set = index >= 0 && SinkMonitor::setSinkInputVolume(index, QStringLiteral("50%"));
            },
            &seen));
        QVERIFY(set);
        // The server holds the mixer's choice on the stream that played all along.
        QString atStop;
        for (const SinkMonitor::SinkInput& s : seen.streamsAtStop)
            atStop += QStringLiteral(" stream %1 at %2 %").arg(s.index).arg(s.volumePercent);
        QVERIFY2(seen.streamsAtStop.size() == 1 && seen.streamsAtStop[0].index == index
                     && qAbs(seen.streamsAtStop[0].volumePercent - 50.0) < 0.5,
                 qPrintable(QStringLiteral("the mixer set stream %1 to 50 %; before the stop:%2")
                                .arg(index)
                                .arg(atStop.isEmpty() ? QStringLiteral(" none") : atStop)));
        const double full = SinkMonitor::toDb(kAmplitude / std::sqrt(2.0));
        const double mixerDb = SinkMonitor::toDb(std::pow(0.5, 3.0)); // 50 % on the server's cubic scale
        const SinkMonitor::Level before = levelAt(first, 0.2, 0.5);
        QVERIFY2(before.problem(full, 0.5).isEmpty(),
                 qPrintable(QStringLiteral("before the mixer's 50 %: ") + before.problem(full, 0.5)));
        // The change is measured where it is heard (the first 10 ms after 0.5 s that lie 9 dB below the
        // level before), half a second from 50 ms on: the mixer's command may return more than a second
        // late on a busy machine, and the sink applies it from what it mixes next.
        const int rate = SinkMonitor::kRate;
        const int sound = first.firstSoundFrame(0.001);
        const int last = first.lastSoundFrame(0.001);
        int heardAt = -1;
        for (int w = sound + rate / 2; heardAt < 0 && w + rate / 100 <= last; w += rate / 100)
            if (first.rmsDb(0, w, w + rate / 100) < before.db - 9.0)
                heardAt = w;
        const double returned = double(first.frameAt(seen.changed) - sound) / rate;
        const QString when =
            QStringLiteral("the command returned %1 s after the first sound, asked at 0.6 s, heard at %2 s")
                .arg(returned, 0, 'f', 2)
                .arg(heardAt < 0 ? -1.0 : double(heardAt - sound) / rate, 0, 'f', 2);
        qInfo("%s", qPrintable(when));
        QVERIFY2(heardAt >= 0, qPrintable(QStringLiteral("the mixer's 50 % was not heard; ") + when));
        const int from = heardAt + rate / 20;
        QVERIFY2(from + rate / 2 <= last,
                 qPrintable(QStringLiteral("the playback ended too soon after the change; ") + when));
        const QString problem = first.level(0, from, from + rate / 2).problem(before.db + mixerDb, 0.75);
        QVERIFY2(problem.isEmpty(),
                 qPrintable(QStringLiteral("after the mixer's 50 %: ") + problem + QStringLiteral("; ") + when));

        QVERIFY(SinkMonitor::setSinkVolume(QStringLiteral("halvana_test"), QStringLiteral("100%")));
        double restored = -1.0;
        SinkMonitor second;
        QVERIFY(play(second, [&restored] {
            const QVector<SinkMonitor::SinkInput> streams = SinkMonitor::ownSinkInputs();
            if (streams.size() == 1)
                restored = streams[0].volumePercent;
        }));
        QVERIFY2(qAbs(restored - 50.0) < 0.5,
                 qPrintable(QStringLiteral("the next stream at %1 %, the mixer's 50 % expected").arg(restored)));
        const SinkMonitor::Level again = levelAt(second, 0.2, 1.5);
        QVERIFY2(again.problem(full + mixerDb, 0.75).isEmpty(),
                 qPrintable(QStringLiteral("the next stream: ") + again.problem(full + mixerDb, 0.75)));
    }
};

HALVANA_TEST_MAIN_CORE(tst_mixervolume)
#include "tst_mixervolume.moc"
