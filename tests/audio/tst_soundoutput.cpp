#include "audio/CAudioPlay.h"
#include "audio/SpectrumChangedEvent.h"
#include "audio/cWavOutput.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <memory>

namespace {
class LevelReceiver : public QObject
{
public:
    int events = 0;
    int maxLevel = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != SpectrumChangedEvent::EventType)
            return QObject::event(e);
        auto* s = static_cast<SpectrumChangedEvent*>(e);
        if (s->levels.size() == 10)
            ++events;
        for (int l : s->levels)
            maxLevel = std::max(maxLevel, l);
        return true;
    }
};

double referenceRmsDb(const QString& fixture)
{
    QVector<float> s;
    int rate = 0, channels = 0;
    if (!SinkMonitor::readWav(TestEnv::fixture(fixture), &s, &rate, &channels))
        return 0;
    return SinkMonitor::toDb(SinkMonitor::rms(s, channels, 0, rate / 2, rate * 3));
}
} // namespace

// What the sound output plays, read back from the monitor of a sink of this test's own on the
// private PulseAudio daemon.
class tst_soundoutput : public QObject
{
    Q_OBJECT
    std::unique_ptr<SinkMonitor::OwnSink> sink;
    cWavOutput* output = nullptr;

    // Plays a file through the shared output while the monitor records; closes the output right
    // at endOfFile, as the front end does, then records a little longer.
    bool playAndRecord(const QString& fixture, SinkMonitor* monitor, int stopAfterMs = -1)
    {
        auto player = std::make_unique<CAudioPlay>();
        player->Init();
        bool ended = false;
        connect(player.get(), &CAudioPlay::endOfFile, this, [&] {
            ended = true;
            player->Close();
        });
        QByteArray path = QFile::encodeName(TestEnv::fixture(fixture));
        if (!player->PlayFile(path.data()))
            return false;
        if (!monitor->start())
            return false;
        player->SetOutputDevice(output);
        player->Start(0, 0);
        if (stopAfterMs >= 0) {
            QTest::qWait(stopAfterMs);
            player->Stop();
            player->Close();
        } else {
            (void)QTest::qWaitFor([&] { return ended; }, 15000);
        }
        QTest::qWait(500);
        monitor->stop();
        player.reset();
        return stopAfterMs >= 0 || ended;
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        sink = std::make_unique<SinkMonitor::OwnSink>();
        QVERIFY2(sink->ok(), qPrintable(sink->errorText()));
        output = new cWavOutput;
    }
    void cleanupTestCase()
    {
        delete output;
        sink.reset();
    }
    void init()
    {
        output->equalizer.mute = false;
        output->equalizer.masterGain = 1.0f;
        output->spectrumReceiver = nullptr;
    }

    void sineAtItsFrequencyAndLevel_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("reference");
        QTest::newRow("stereo float") << "sine440_f32_stereo_44100.wav"
                                      << "sine440_f32_stereo_44100.wav";
        QTest::newRow("mono 22050: unity on both channels") << "sine440_s16_mono_22050.wav"
                                                            << "sine440_s16_mono_22050.wav";
    }
    void sineAtItsFrequencyAndLevel()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, reference);
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord(fixture, &monitor));
        QVERIFY(!output->queue); // closed at the end
        const int first = monitor.firstSoundFrame();
        QVERIFY2(first >= 0, "nothing was heard");
        const int from = first + SinkMonitor::kRate / 2;
        const int to = from + 2 * SinkMonitor::kRate;
        const double refDb = referenceRmsDb(reference);
        for (int ch = 0; ch < 2; ++ch) {
            const double hz = monitor.zeroCrossingFrequency(ch, from, to);
            QVERIFY2(qAbs(hz - 440.0) < 1.0, qPrintable(QString::number(hz)));
            const double db = monitor.rmsDb(ch, from, to);
            QVERIFY2(qAbs(db - refDb) < 0.5,
                     qPrintable(QStringLiteral("channel %1: %2 dB, source %3 dB").arg(ch).arg(db).arg(refDb)));
        }
    }

    void theEndOfAFileIsHeard()
    {
        // Beeps of 0.25 s every 0.5 s: the last one starts at 3.5 s and ends at 3.75 s.
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord("beep_s16_stereo.wav", &monitor));
        const double first = monitor.firstSoundSeconds();
        const double last = monitor.lastSoundSeconds();
        QVERIFY2(first >= 0, "nothing was heard");
        // A cut end shortens the span; a gap from a busy machine may only lengthen it.
        QVERIFY2(last - first > 3.70 && last - first < 4.30,
                 qPrintable(QStringLiteral("heard from %1 s to %2 s").arg(first).arg(last)));
    }

    void muteIsSilentWhileLevelsMove()
    {
        LevelReceiver levels;
        output->spectrumReceiver = &levels;
        output->equalizer.mute = true;
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord("sine440_128k_stereo.mp3", &monitor, 1500));
        QVERIFY(monitor.frames() > SinkMonitor::kRate);
        QCOMPARE(monitor.peak(0), 0.0);
        QCOMPARE(monitor.peak(1), 0.0);
        QVERIFY2(levels.events >= 5, qPrintable(QString::number(levels.events)));
        QVERIFY(levels.maxLevel > 0);
    }

    void volumeHalvesTheLevel()
    {
        output->equalizer.masterGain = 0.5f;
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord("sine440_f32_stereo_44100.wav", &monitor, 2000));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY(first >= 0);
        const double db = monitor.rmsDb(0, first + 4410, first + 44100);
        const double refDb = referenceRmsDb("sine440_f32_stereo_44100.wav") - 6.02;
        QVERIFY2(qAbs(db - refDb) < 0.5, qPrintable(QString::number(db)));
    }
};

HALVANA_TEST_MAIN_CORE(tst_soundoutput)
#include "tst_soundoutput.moc"
