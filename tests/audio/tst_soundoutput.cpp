#include "audio/CAudioPlay.h"
#include "audio/SpectrumChangedEvent.h"
#include "audio/cWavOutput.h"
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

void setBands(cEquilizer& eq, int value)
{
    int values[10];
    for (int& v : values)
        v = value;
    eq.setValues(values);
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
    // midway runs once 0.8 s of the source were heard; with it, stopAfterMs counts heard time too, so
    // a start that is late on a busy machine leaves the same sound on either side of it.
    bool playAndRecord(const QString& fixture, SinkMonitor* monitor, int stopAfterMs = -1,
                       const std::function<void()>& midway = {})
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
        if (midway) {
            if (!QTest::qWaitFor([this] { return output->heardPosition() >= 0.8; }, 15000))
                return false;
            midway();
            (void)QTest::qWaitFor([this, stopAfterMs] { return output->heardPosition() >= stopAfterMs / 1000.0; },
                                  15000);
            player->Stop();
            player->Close();
        } else if (stopAfterMs >= 0) {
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
        setBands(output->equalizer, 180); // 0 dB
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
        // Beeps of 0.25 s every 0.5 s: the first one ends at 0.25 s, the last one at 3.75 s.
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord("beep_s16_stereo.wav", &monitor));
        const int firstFrame = monitor.firstSoundFrame();
        QVERIFY2(firstFrame >= 0, "nothing was heard");
        const double first = monitor.firstSoundSeconds();
        const double last = monitor.lastSoundSeconds();
        // Counted from the end of the first beep: the server's monitor misses the first tens of ms
        // of a new stream (more on a busy machine), which would move a start taken from the first sound.
        const SinkMonitor::Continuity heard = monitor.continuity(firstFrame, monitor.lastSoundFrame() + 1);
        QVERIFY2(!heard.gapStarts.isEmpty(), "the beeps were not heard apart");
        const double firstEnd = heard.gapStarts.first();
        // A cut end shortens the span; a gap from a busy machine may only lengthen it.
        QVERIFY2(last - firstEnd > 3.45 && last - firstEnd < 4.05,
                 qPrintable(QStringLiteral("heard from %1 s to %2 s, the first beep ending at %3 s")
                                .arg(first)
                                .arg(last)
                                .arg(firstEnd)));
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

    // The equalizer at +18 dB on every band, the volume at 20: from the first sound the sine is
    // heard whole, without a click or a sample above full scale, at the boosted level. The
    // samples' headroom against the boost is in place before the first of them is written: a
    // start that stays below full scale in the samples is not heard at the volume that a louder
    // part after it needs. A source above full scale, which the volume brings below it, adds to
    // the headroom from where it goes over, and is not clipped.
    void equalizedStartIsClean_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<double>("amplitude");    // the source's, after its quiet start
        QTest::addColumn<double>("quietSeconds"); // of the start at a fifth of that
        QTest::addColumn<int>("bands");           // every band's value (180: 0 dB, 360: +18 dB)
        QTest::addColumn<float>("volume");
        QTest::newRow("MP3 rising to half scale, +18 dB")
            << "sine440_rising_128k_stereo.mp3" << 0.5 << 0.25 << 360 << 0.2f;
        // The sine source's 1/8, made stereo at -3 dB.
        QTest::newRow("float WAV, +18 dB")
            << "sine440_f32_stereo_44100.wav" << 0.125 / std::sqrt(2.0) << 0.0 << 360 << 0.2f;
        // A recording cut mid-wave starts at its peak: filters at rest ring at the step. Quiet
        // enough that a ring stays below full scale in the samples and takes no more headroom, so
        // it is heard at the level of the sound after it.
        QTest::newRow("float WAV cut mid-wave, +18 dB") << "cos440_cut_f32_stereo.wav" << 0.05 << 0.0 << 360 << 0.2f;
        QTest::newRow("float rising above full scale, flat, volume 50")
            << "sine440_rising_over_f32.wav" << 1.6 << 0.25 << 180 << 0.5f;
    }
    void equalizedStartIsClean()
    {
        QFETCH(QString, fixture);
        QFETCH(double, amplitude);
        QFETCH(double, quietSeconds);
        QFETCH(int, bands);
        QFETCH(float, volume);
        setBands(output->equalizer, bands);
        output->equalizer.masterGain = volume;
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord(fixture, &monitor, 2500));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        const int rate = SinkMonitor::kRate;
        int rise = first + int(quietSeconds * rate);
        if (quietSeconds > 0) {
            // Where the rise (to five times the start) is heard: the server's monitor misses the first
            // tens of ms of a new stream, more on a busy machine, so it is not counted from the first sound.
            const double startPeak = std::max(monitor.peak(0, first + rate / 50, first + rate / 10),
                                              monitor.peak(1, first + rate / 50, first + rate / 10));
            const QVector<float>& heard = monitor.samples();
            int at = first + rate / 10;
            while (at < monitor.frames()
                   && std::max(std::fabs(heard[2 * at]), std::fabs(heard[2 * at + 1])) < 2.5 * startPeak)
                ++at;
            QVERIFY2(at < monitor.frames(), "the rise was not heard");
            rise = at;
        }
        const int to = rise + rate;
        QVERIFY(to < monitor.frames());
        const double expectedDb =
            SinkMonitor::toDb(amplitude / std::sqrt(2.0)) + (bands / 10.0 - 18.0) + SinkMonitor::toDb(volume);
        for (int ch = 0; ch < 2; ++ch) {
            const double peak = monitor.peak(ch, first, to);
            const double loudPeak = monitor.peak(ch, rise + rate / 50, to);
            const double loud = monitor.rms(ch, rise + rate / 50, to);
            QString heard = QStringLiteral("channel %1: peak %2 dBFS, level %3 dB (expected %4 dB), crest %5")
                                .arg(ch)
                                .arg(SinkMonitor::toDb(peak), 0, 'f', 2)
                                .arg(SinkMonitor::toDb(loud), 0, 'f', 2)
                                .arg(expectedDb, 0, 'f', 2)
                                .arg(loudPeak / loud, 0, 'f', 3);
            if (quietSeconds > 0) {
                // 80 ms clear of the rise as heard.
                const int quietEnd = rise - rate * 8 / 100;
                const double quiet = monitor.rms(ch, first + rate / 50, quietEnd);
                const double quietPeak = monitor.peak(ch, first, quietEnd);
                heard += QStringLiteral("; start %1 dB against the rest, crest %2")
                             .arg(SinkMonitor::toDb(quiet / loud), 0, 'f', 2)
                             .arg(quietPeak / quiet, 0, 'f', 3);
                QVERIFY2(qAbs(SinkMonitor::toDb(quiet / loud) - SinkMonitor::toDb(0.2)) < 0.5, qPrintable(heard));
                QVERIFY2(qAbs(quietPeak / quiet - std::sqrt(2.0)) <= 0.03, qPrintable(heard));
            }
            QVERIFY2(peak <= 1.0, qPrintable(heard));
            // No click: the first 5 ms are no louder than the sound that follows them.
            const int head = first + rate / 200;
            const double headPeak = monitor.peak(ch, first, head);
            const double following = monitor.peak(ch, head, quietSeconds > 0 ? rise - rate * 8 / 100 : to);
            QVERIFY2(headPeak <= 1.1 * following,
                     qPrintable(heard + QStringLiteral("; first 5 ms peak %1, then %2").arg(headPeak).arg(following)));
            QVERIFY2(qAbs(loudPeak / loud - std::sqrt(2.0)) <= 0.03, qPrintable(heard));
            QVERIFY2(qAbs(SinkMonitor::toDb(loud) - expectedDb) < 0.75, qPrintable(heard));
        }
    }

    // The bands changed while a sine plays, as the equalizer dialog does: the sound goes from one
    // level to the other with no sample above both (within 10 %), however the samples' headroom
    // and the server's volume hand over.
    void presetChangeWhilePlayingIsClean_data()
    {
        QTest::addColumn<int>("from"); // every band's value
        QTest::addColumn<int>("to");
        QTest::newRow("flat to +18 dB") << 180 << 360;
        QTest::newRow("+18 dB to flat") << 360 << 180;
        QTest::newRow("+18 dB to +7 dB") << 360 << 250;
    }
    void presetChangeWhilePlayingIsClean()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        setBands(output->equalizer, from);
        output->equalizer.masterGain = 0.2f;
        SinkMonitor monitor(sink->monitor());
        QVERIFY(playAndRecord("sine440_f32_stereo_44100.wav", &monitor, 2800,
                              [this, to] { setBands(output->equalizer, to); }));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        const int rate = SinkMonitor::kRate;
        const int end = first + 2 * rate; // well before the stop
        QVERIFY(end < monitor.frames());
        for (int ch = 0; ch < 2; ++ch) {
            const double before = monitor.peak(ch, first + rate / 10, first + rate / 2);
            const double after = monitor.peak(ch, end - rate / 2, end);
            const double peak = monitor.peak(ch, first, end);
            QVERIFY2(peak <= 1.1 * std::max(before, after),
                     qPrintable(QStringLiteral("channel %1: peak %2, steady %3 before and %4 after")
                                    .arg(ch)
                                    .arg(peak)
                                    .arg(before)
                                    .arg(after)));
            QVERIFY2(qAbs(SinkMonitor::toDb(after / before) - (to - from) / 10.0) < 0.75,
                     qPrintable(QStringLiteral("channel %1: %2 before, %3 after").arg(ch).arg(before).arg(after)));
        }
    }

    // Changes of the samples' scale that follow one another before the first is heard: each is
    // heard at its own server volume, so the level stays the volume throughout.
    void everySampleScaleIsHeardAtItsVolume()
    {
        const float scales[] = {0.5f, 0.25f, 1.0f, 0.5f};
        const int n = int(sizeof scales / sizeof scales[0]);
        const uint32_t frames = SinkMonitor::kRate / 2;
        std::atomic<int> returned{0};
        auto back = [](void* user, OutputQueue*, OutputBuffer*) { ++*static_cast<std::atomic<int>*>(user); };
        OutputQueue::Volume volume;
        volume.gain = 0.8f;
        SinkMonitor monitor(sink->monitor());
        QVERIFY(monitor.start());
        std::unique_ptr<OutputQueue> queue = OutputQueue::create(AudioFormats::outputFormat(), back, &returned, volume);
        QVERIFY(queue);
        QVERIFY(!queue->usesNullOutput());
        std::vector<OutputBuffer*> buffers(size_t(n), nullptr);
        uint64_t phase = 0;
        for (int k = 0; k < n; ++k) {
            QCOMPARE(queue->allocateBuffer(frames * 8, &buffers[size_t(k)]), kPlatformOk);
            auto* s = static_cast<float*>(buffers[size_t(k)]->data);
            for (uint32_t i = 0; i < frames; ++i, ++phase)
                s[2 * i] = s[2 * i + 1] =
                    scales[k] * 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(phase) / 44100.0));
            buffers[size_t(k)]->byteSize = frames * 8;
        }
        for (int k = 0; k < n; ++k) {
            queue->setSampleScale(scales[k]);
            QCOMPARE(queue->enqueue(buffers[size_t(k)]), kPlatformOk);
            if (k == 0)
                QCOMPARE(queue->start(), kPlatformOk);
        }
        queue->playOut();
        QTRY_COMPARE_WITH_TIMEOUT(returned.load(), n, 15000);
        QTest::qWait(300);
        monitor.stop();
        queue.reset();
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        const double expectedDb = SinkMonitor::toDb(0.5 * 0.8 / std::sqrt(2.0));
        // Each buffer's middle, 100 ms clear of where its scale begins and ends.
        for (int k = 0; k < n; ++k) {
            const int from = first + k * int(frames) + SinkMonitor::kRate / 10;
            const int to = first + (k + 1) * int(frames) - SinkMonitor::kRate / 10;
            const double db = monitor.rmsDb(0, from, to);
            QVERIFY2(qAbs(db - expectedDb) < 0.5,
                     qPrintable(QStringLiteral("buffer %1 (scale %2): %3 dB, expected %4 dB")
                                    .arg(k)
                                    .arg(scales[k])
                                    .arg(db, 0, 'f', 2)
                                    .arg(expectedDb, 0, 'f', 2)));
        }
    }
};

HALVANA_TEST_MAIN_CORE(tst_soundoutput)
#include "tst_soundoutput.moc"
