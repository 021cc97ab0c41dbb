#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "support/OwnSoundServer.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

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

    // Plays the tone through the output while the monitor records (from before the playback): `during`
    // runs once 0.6 s was heard, and the playback stops once 2 s were.
    bool play(SinkMonitor& monitor, const std::function<void()>& during)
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
        const bool whole = ok && heard(2.0);
        player->Stop();
        player->Close();
        monitor.stop();
        player.reset();
        // The stream has gone from the server.
        return QTest::qWaitFor([] { return SinkMonitor::ownSinkInputs().isEmpty(); }, 5000) && whole;
    }

    // The level (dBFS) of the left channel over [from, to) seconds after the first sound.
    static double levelDb(const SinkMonitor& monitor, double from, double to)
    {
        const int first = monitor.firstSoundFrame(0.001);
        if (first < 0 || first + int(to * SinkMonitor::kRate) > monitor.frames())
            return -999.0;
        return monitor.rmsDb(0, first + int(from * SinkMonitor::kRate), first + int(to * SinkMonitor::kRate));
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
        const double level = levelDb(monitor, 0.2, 0.5);
        const double expected = SinkMonitor::toDb(kAmplitude * 0.6 / std::sqrt(2.0));
        QVERIFY2(qAbs(level - expected) < 0.5,
                 qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(level).arg(expected)));
    }

    // A mixer's 50 % on Halvana's stream lowers what is heard by 18 dB, as for any program, and stands:
    // the next playback comes back at it (the sink set back to 100 % between them, so the level heard
    // tells whether the stream's own volume came back).
    void aMixersChoiceStandsOverStopAndPlay()
    {
        output->equalizer.masterGain = 1.0f;
        bool set = false;
        SinkMonitor first;
        QVERIFY(play(first, [&set] {
            const QVector<SinkMonitor::SinkInput> streams = SinkMonitor::ownSinkInputs();
            set = streams.size() == 1 && SinkMonitor::setSinkInputVolume(streams[0].index, QStringLiteral("50%"));
        }));
        QVERIFY(set);
        const double full = SinkMonitor::toDb(kAmplitude / std::sqrt(2.0));
        const double mixerDb = SinkMonitor::toDb(std::pow(0.5, 3.0)); // 50 % on the server's cubic scale
        const double before = levelDb(first, 0.2, 0.5), after = levelDb(first, 1.0, 1.5);
        QVERIFY2(qAbs(before - full) < 0.5 && qAbs(after - before - mixerDb) < 0.75,
                 qPrintable(QStringLiteral("%1 dB before the mixer's 50 %, %2 dB after (%3 dB expected)")
                                .arg(before)
                                .arg(after)
                                .arg(before + mixerDb)));

        QVERIFY(SinkMonitor::setSinkVolume(QStringLiteral("halvana_test"), QStringLiteral("100%")));
        double restored = -1.0;
        SinkMonitor second;
        QVERIFY(play(second, [&restored] {
            const QVector<SinkMonitor::SinkInput> streams = SinkMonitor::ownSinkInputs();
            if (streams.size() == 1)
                restored = streams[0].volumePercent;
        }));
        const double again = levelDb(second, 0.2, 1.5);
        QVERIFY2(qAbs(restored - 50.0) < 0.5 && qAbs(again - full - mixerDb) < 0.75,
                 qPrintable(QStringLiteral("the next stream at %1 %, heard at %2 dB (%3 dB expected)")
                                .arg(restored)
                                .arg(again)
                                .arg(full + mixerDb)));
    }
};

HALVANA_TEST_MAIN_CORE(tst_mixervolume)
#include "tst_mixervolume.moc"
