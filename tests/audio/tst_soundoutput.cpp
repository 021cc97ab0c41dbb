#include "audio/CAudioPlay.h"
#include "audio/MAC_FileRead.h"
#include "audio/SpectrumChangedEvent.h"
#include "audio/cEquilizer.h"
#include "audio/cWavOutput.h"
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"
#include "support/QueuedTone.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sched.h>
#include <thread>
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

// Ten band values joined by commas, as presets store them.
void setBands(cEquilizer& eq, const QString& bands)
{
    const QStringList parts = bands.split(QLatin1Char(','));
    int values[10];
    for (int k = 0; k < 10; ++k)
        values[k] = parts.value(k).toInt();
    eq.setValues(values);
}

// The steady level (RMS, dB) the equalizer's chain gives a sine of that frequency and amplitude, offline.
double chainLevelDb(const QString& bands, double amplitude, double hz)
{
    cEquilizer eq;
    setBands(eq, bands);
    eq.Init(44100);
    std::vector<float> block(2 * 8192);
    double sum = 0;
    for (int round = 0; round < 8; ++round) {
        for (int n = 0; n < 8192; ++n)
            block[n] = block[8192 + n] = float(amplitude * std::cos(2.0 * M_PI * hz * (round * 8192 + n) / 44100.0));
        eq.Filter(block.data(), 8192, 2); // unclipped: the volume comes after
        if (round >= 4)
            for (int n = 0; n < 8192; ++n)
                sum += double(block[n]) * block[n];
    }
    return SinkMonitor::toDb(std::sqrt(sum / (4 * 8192)));
}

// This process on one core, beside a thread that keeps that core busy, while it lives: the player,
// its output and the sound server's client thread compete for it as on a loaded machine.
class OneCoreBusy
{
public:
    OneCoreBusy()
    {
        sched_getaffinity(0, sizeof m_old, &m_old);
        const int cpu = sched_getcpu();
        CPU_ZERO(&m_one);
        CPU_SET(cpu < 0 ? 0 : cpu, &m_one);
        pinAll(m_one);
        m_spin = std::thread([this] {
            sched_setaffinity(0, sizeof m_one, &m_one);
            while (m_on.load(std::memory_order_relaxed)) { }
        });
    }
    ~OneCoreBusy()
    {
        m_on = false;
        m_spin.join();
        pinAll(m_old);
    }

private:
    // Every thread of the process (threads made later inherit it from their maker).
    static void pinAll(const cpu_set_t& set)
    {
        for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(pid_t(task.toInt()), sizeof set, &set);
    }
    cpu_set_t m_old;
    cpu_set_t m_one;
    std::atomic<bool> m_on{true};
    std::thread m_spin;
};

const char* const kFlat = "180,180,180,180,180,180,180,180,180,180";
const char* const kRock = "220,205,160,150,170,180,220,240,240,240";
const char* const kAll18 = "360,360,360,360,360,360,360,360,360,360";
const char* const kXtraBass = "230,230,230,200,180,160,150,140,130,130";
// A tone of 44100/128 Hz: a whole number of periods in every block a file is read in.
constexpr int kPeriod = 128;
constexpr double kPeriodRate = 2.0 * M_PI * 44100.0 / kPeriod; // radians a second
} // namespace

// What the sound output plays, read back from the monitor of a sink of this test's own on the
// private PulseAudio daemon.
class tst_soundoutput : public QObject
{
    Q_OBJECT
    std::unique_ptr<SinkMonitor::OwnSink> sink;
    cWavOutput* output = nullptr;

    // What a test does to a playback once so much of the source was heard (its position, seconds).
    struct Step
    {
        double heardSeconds;
        std::function<void(CAudioPlay*)> action;
    };

    // Plays a file (a fixture's name, or a path) through the shared output while the monitor
    // records; closes the output right at endOfFile, as the front end does, then records a little
    // longer. With steps, each runs once its position was heard, and stopAfterMs counts the position
    // heard too, so a start that is late on a busy machine leaves the same sound on either side.
    bool playAndRecord(const QString& file, SinkMonitor* monitor, int stopAfterMs = -1, const QVector<Step>& steps = {})
    {
        auto player = std::make_unique<CAudioPlay>();
        player->Init();
        bool ended = false;
        connect(player.get(), &CAudioPlay::endOfFile, this, [&] {
            ended = true;
            player->Close();
        });
        QByteArray path = QFile::encodeName(QFileInfo(file).isAbsolute() ? file : TestEnv::fixture(file));
        if (!player->PlayFile(path.data())) {
            qWarning("%s does not open", path.constData());
            return false;
        }
        if (!monitor->start()) {
            qWarning("%s", qPrintable(monitor->errorText()));
            return false;
        }
        player->SetOutputDevice(output);
        player->Start(0, 0);
        if (!steps.isEmpty()) {
            for (const Step& step : steps) {
                const double at = step.heardSeconds;
                if (!QTest::qWaitFor([this, at] { return output->heardPosition() >= at; }, 15000)) {
                    qWarning("%.2f s not heard in 15 s (heard %.2f s)", at, output->heardPosition());
                    return false;
                }
                step.action(player.get());
            }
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

    // A row's own sink when it asks for another format than the shared float one (null otherwise).
    static std::unique_ptr<SinkMonitor::OwnSink> sinkInFormat(const QString& format)
    {
        if (format == QLatin1String("float32le"))
            return nullptr;
        SinkMonitor::OwnSink::Options options;
        options.format = format;
        return std::make_unique<SinkMonitor::OwnSink>(options);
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
            const QString problem = monitor.level(ch, from, to).problem(refDb, 0.5);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("channel %1: ").arg(ch) + problem));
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
        // 1.5 s as heard: a start that is late on a busy machine still moves the levels as often.
        QVERIFY(playAndRecord("sine440_128k_stereo.mp3", &monitor, 1500, {{0.0, [](CAudioPlay*) {}}}));
        QVERIFY(monitor.frames() > SinkMonitor::kRate);
        QCOMPARE(monitor.peak(0), 0.0);
        QCOMPARE(monitor.peak(1), 0.0);
        QVERIFY2(levels.events >= 5, qPrintable(QString::number(levels.events)));
        QVERIFY(levels.maxLevel > 0);
    }

    // The volume slider dragged while a tone plays: every step writes again what the server holds, and
    // the stream never runs dry for it; the level settles where the drag ends.
    void aDraggedVolumeKeepsTheSoundWhole()
    {
        SinkMonitor monitor(sink->monitor());
        auto drag = [this](CAudioPlay*) {
            for (int i = 0; i < 60; ++i) {
                output->setVolume(i % 2 ? 0.3f : 1.0f, false);
                QTest::qWait(10); // the pace of a drag
            }
            output->setVolume(0.5f, false);
        };
        QVERIFY(playAndRecord("sine440_f32_stereo_44100.wav", &monitor, 3400, {{0.6, drag}}));
        const int first = monitor.firstSoundFrame(0.001);
        const int last = monitor.lastSoundFrame(0.001);
        QVERIFY2(first >= 0 && last - first > 3 * SinkMonitor::kRate, "nothing was heard, or not for 3 s");
        const SinkMonitor::Continuity heard = monitor.continuity(first + SinkMonitor::kRate / 10, last - 4410, 0.001);
        QVERIFY2(heard.problem().isEmpty(), qPrintable(heard.text()));
        const double settled = monitor.rmsDb(0, last - SinkMonitor::kRate, last - 4410);
        const double expected = referenceRmsDb("sine440_f32_stereo_44100.wav") - 6.02;
        QVERIFY2(qAbs(settled - expected) < 0.5,
                 qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(settled).arg(expected)));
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
    // heard whole, without a click or a sample above full scale, at the boosted level: the boosted
    // sound times the volume from the first sample on. A source above full scale, which the volume
    // brings below it, is not clipped.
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
        // enough that a ring stays below full scale, so it is heard at the level of the sound after it.
        QTest::newRow("float WAV cut mid-wave, +18 dB") << "cos440_cut_f32_stereo.wav" << 0.05 << 0.0 << 360 << 0.2f;
        // An MP3 from its start: the decoder gives the encoder's delay first, some 25 ms of faint noise.
        QTest::newRow("MP3 after its encoder's lead-in, +18 dB")
            << "sine440_128k_stereo.mp3" << 0.125 / std::sqrt(2.0) << 0.0 << 360 << 0.2f;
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
        // The equalizer's level at the tone (440 Hz lies between two bands: within 1 dB of their value).
        const QString all = QStringList(QVector<QString>(10, QString::number(bands)).toList()).join(QLatin1Char(','));
        const double expectedDb = chainLevelDb(all, amplitude, 440.0) + SinkMonitor::toDb(volume);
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

    // Whatever comes before a file's main sound, a cosine from its peak: an MP3's lead-in and the pre-echo
    // of its first step, or a quiet tone. On a sink that never rewinds (its monitor gives out a new stream's
    // first milliseconds as they are heard), no sample of the first 100 ms of sound is louder than the steady
    // sound (within 10 %), and a quiet intro is heard whole, at its own level.
    void aStartIsCleanWhateverComesBefore_data()
    {
        QTest::addColumn<QString>("fixture"); // empty: a quiet tone, then the loud one, written here
        QTest::addColumn<double>("introDb");
        QTest::addColumn<QString>("bands");
        QTest::addColumn<float>("volume");
        QTest::newRow("MP3 cut mid-wave after its lead-in, Rock")
            << "cos1000_cut_128k_stereo.mp3" << 0.0 << QString(kRock) << 1.0f;
        QTest::newRow("MP3 cut mid-wave after its lead-in, +18 dB")
            << "cos1000_cut_128k_stereo.mp3" << 0.0 << QString(kAll18) << 0.2f;
        QTest::newRow("-45 dBFS tone before a loud one, Rock") << QString() << -45.0 << QString(kRock) << 1.0f;
        QTest::newRow("-60 dBFS tone before a loud one, +18 dB") << QString() << -60.0 << QString(kAll18) << 0.1f;
    }
    void aStartIsCleanWhateverComesBefore()
    {
        QFETCH(QString, fixture);
        QFETCH(double, introDb);
        QFETCH(QString, bands);
        QFETCH(float, volume);
        SinkMonitor::OwnSink noRewinds(SinkMonitor::OwnSink::Options{QStringLiteral("float32le"), true});
        QVERIFY2(noRewinds.ok(), qPrintable(noRewinds.errorText()));
        const int rate = SinkMonitor::kRate;
        const double introSeconds = 0.1;
        const double introLevel = std::pow(10.0, introDb / 20.0);
        QTemporaryDir dir;
        QString file = fixture;
        if (file.isEmpty()) {
            file = dir.filePath(QStringLiteral("intro.wav"));
            QVERIFY(SinkMonitor::writeFloatWav(file, 4.0, [introSeconds, introLevel](double t) {
                return float(t < introSeconds ? introLevel * std::sin(2.0 * M_PI * 440.0 * t)
                                              : 0.8 * std::cos(2.0 * M_PI * 1000.0 * (t - introSeconds)));
            }));
        }
        setBands(output->equalizer, bands);
        output->equalizer.masterGain = volume;
        SinkMonitor monitor(noRewinds.monitor());
        QVERIFY(playAndRecord(file, &monitor, 2500));
        const int first = monitor.firstSoundFrame(1e-5);
        QVERIFY2(first >= 0, "nothing was heard");
        QVERIFY(first + rate * 3 / 2 < monitor.frames());
        const QVector<float>& heard = monitor.samples();
        for (int ch = 0; ch < 2; ++ch) {
            const double steady = monitor.peak(ch, first + rate * 4 / 10, first + rate * 3 / 2);
            int main = first;
            while (main < monitor.frames() && std::fabs(heard[2 * main + ch]) < 0.5 * steady)
                ++main;
            const double head = monitor.peak(ch, first, main + rate / 10);
            QString text = QStringLiteral("channel %1: the main sound %2 ms after the first; its first 100 ms peak "
                                          "%3, steady %4")
                               .arg(ch)
                               .arg((main - first) * 1000.0 / rate, 0, 'f', 1)
                               .arg(head, 0, 'f', 4)
                               .arg(steady, 0, 'f', 4);
            QVERIFY2(steady > 0.1 && steady < 1.0, qPrintable(text));
            if (fixture.isEmpty()) {
                // The intro as the filters alone give it, from 20 ms on up to 10 ms before the main sound.
                cEquilizer plain;
                setBands(plain, bands);
                plain.masterGain = volume;
                std::vector<float> tone(2 * size_t(rate));
                for (int i = 0; i < rate; ++i)
                    tone[size_t(i)] = tone[size_t(rate + i)] =
                        float(introLevel * std::sin(2.0 * M_PI * 440.0 * i / rate));
                plain.DoEffect(tone.data(), rate, 2);
                double sum = 0;
                for (int i = rate / 2; i < rate; ++i)
                    sum += double(tone[size_t(i)]) * double(tone[size_t(i)]);
                const double expected = std::sqrt(sum / (rate / 2));
                const double intro = monitor.rms(ch, first + rate / 50, main - rate / 100);
                text += QStringLiteral("; the intro %1 dB against the filters alone")
                            .arg(SinkMonitor::toDb(intro / expected), 0, 'f', 2);
                QVERIFY2(main - first >= int(rate * (introSeconds - 0.01)), qPrintable(text));
                QVERIFY2(qAbs(SinkMonitor::toDb(intro / expected)) < 1.0, qPrintable(text));
            }
            QVERIFY2(head <= 1.1 * steady, qPrintable(text));
        }
    }

    // The bands changed while a sine plays, as the equalizer dialog does: the sound goes from one
    // level to the other with no sample above both (within 10 %).
    void presetChangeWhilePlayingIsClean_data()
    {
        QTest::addColumn<QString>("format"); // the sink's
        QTest::addColumn<int>("from");       // every band's value
        QTest::addColumn<int>("to");
        for (const char* format : {"float32le", "s16le"}) {
            QTest::addRow("%s: flat to +18 dB", format) << format << 180 << 360;
            QTest::addRow("%s: +18 dB to flat", format) << format << 360 << 180;
            QTest::addRow("%s: +18 dB to +7 dB", format) << format << 360 << 250;
        }
    }
    void presetChangeWhilePlayingIsClean()
    {
        QFETCH(QString, format);
        QFETCH(int, from);
        QFETCH(int, to);
        const std::unique_ptr<SinkMonitor::OwnSink> own = sinkInFormat(format);
        setBands(output->equalizer, from);
        output->equalizer.masterGain = 0.2f;
        SinkMonitor monitor(own ? own->monitor() : sink->monitor());
        QVERIFY(playAndRecord("sine440_f32_stereo_44100.wav", &monitor, 2800,
                              {{0.8, [this, to](CAudioPlay*) { setBands(output->equalizer, to); }}}));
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

    // The volume is in the samples, before they are clipped at full scale, on every sink: samples above
    // full scale that the volume brings below it are heard whole (a sine); the clip is at full scale.
    void theVolumeComesBeforeTheClip_data()
    {
        QTest::addColumn<QString>("format");  // the sink's
        QTest::addColumn<float>("amplitude"); // as enqueued
        QTest::addColumn<float>("gain");
        QTest::addColumn<double>("peak"); // heard
        QTest::addColumn<bool>("clipped");
        for (const char* format : {"float32le", "s16le", "s32le"}) {
            QTest::addRow("%s: twice full scale at a quarter", format) << format << 2.0f << 0.25f << 0.5 << false;
            QTest::addRow("%s: half scale at 0.8", format) << format << 0.5f << 0.8f << 0.4 << false;
            QTest::addRow("%s: twice full scale at full volume", format) << format << 2.0f << 1.0f << 1.0 << true;
        }
    }
    void theVolumeComesBeforeTheClip()
    {
        QFETCH(QString, format);
        QFETCH(float, amplitude);
        QFETCH(float, gain);
        QFETCH(double, peak);
        QFETCH(bool, clipped);
        const std::unique_ptr<SinkMonitor::OwnSink> own = sinkInFormat(format);
        OutputQueue::Volume volume;
        volume.gain = gain;
        QueuedTone tone(volume);
        QVERIFY(tone.queue);
        QVERIFY(!tone.queue->usesNullOutput());
        SinkMonitor monitor(own ? own->monitor() : sink->monitor());
        QVERIFY(tone.play(monitor, amplitude, SinkMonitor::kRate));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        const int from = first + SinkMonitor::kRate / 10, to = first + SinkMonitor::kRate * 9 / 10;
        const double heard = monitor.peak(0, from, to), crest = heard / monitor.rms(0, from, to);
        const QString text = QStringLiteral("peak %1, crest %2").arg(heard).arg(crest);
        QVERIFY2(qAbs(heard - peak) < 0.02, qPrintable(text));
        if (clipped)
            QVERIFY2(crest < 1.3, qPrintable(text));
        else
            QVERIFY2(qAbs(crest - std::sqrt(2.0)) < 0.03, qPrintable(text));
    }

    // The stream's own volume on the server is the user's mixer's: at any volume of the player, with the
    // strongest boost, the server shows Halvana's stream at 100 % at most (a mixer never shows it higher,
    // a server with flat volumes never raises its sink for it), and the level heard is the chain's: the
    // equalizer's, worked out offline, times the volume.
    void theStreamsVolumeIsLeftToTheMixer_data()
    {
        QTest::addColumn<QString>("format"); // the sink's
        QTest::addColumn<float>("volume");
        for (const char* format : {"float32le", "s16le", "s32le"})
            for (int volume : {20, 60, 100})
                QTest::addRow("%s, +18 dB at volume %d", format, volume) << format << float(volume) / 100.0f;
    }
    void theStreamsVolumeIsLeftToTheMixer()
    {
        QFETCH(QString, format);
        QFETCH(float, volume);
        const std::unique_ptr<SinkMonitor::OwnSink> own = sinkInFormat(format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tone.wav"));
        // Boosted by 18 dB at full volume, still below full scale.
        const double amplitude = 0.1;
        QVERIFY(SinkMonitor::writeFloatWav(
            file, 4.0, [amplitude](double t) { return float(amplitude * std::sin(kPeriodRate * t)); }));
        setBands(output->equalizer, kAll18);
        output->equalizer.masterGain = volume;
        QVector<SinkMonitor::SinkInput> streams;
        SinkMonitor monitor(own ? own->monitor() : sink->monitor());
        QVERIFY(playAndRecord(file, &monitor, 1600,
                              {{0.5, [&streams](CAudioPlay*) { streams = SinkMonitor::ownSinkInputs(); }}}));
        QVERIFY2(!streams.isEmpty(), "no stream of this process on the server");
        for (const SinkMonitor::SinkInput& s : streams)
            QVERIFY2(s.volumePercent <= 100.0 && !s.muted,
                     qPrintable(QStringLiteral("the stream at %1 %, muted %2").arg(s.volumePercent).arg(s.muted)));
        const int first = monitor.firstSoundFrame(0.001);
        const int rate = SinkMonitor::kRate;
        QVERIFY2(first >= 0 && first + rate < monitor.frames(), "nothing was heard, or not for a second");
        const double expected = chainLevelDb(kAll18, amplitude, 44100.0 / kPeriod) + SinkMonitor::toDb(volume);
        for (int ch = 0; ch < 2; ++ch) {
            const QString problem = monitor.level(ch, first + rate * 4 / 10, first + rate).problem(expected, 0.5);
            QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("channel %1: ").arg(ch) + problem));
        }
    }

    // A boost raised while a loud bass tone plays, on a sink of integers (as sound cards run, while the
    // default sink stays the float one): heard as the chain gives the same setting from the start of a
    // playback (its level, worked out offline, times the volume), a sine, never clipped where the boosted
    // sound times the volume stays below full scale.
    void aBoostRaisedWhilePlayingIsHeardAsFromTheStart_data()
    {
        QTest::addColumn<QString>("format"); // the sink's
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<float>("volume");
        const double minus1 = std::pow(10.0, -1.0 / 20.0);
        const double minus9 = std::pow(10.0, -9.0 / 20.0);
        QTest::newRow("s16, -1 dBFS, Xtra Bass at volume 60") << "s16le" << minus1 << kFlat << kXtraBass << 0.6f;
        QTest::newRow("s16, -9 dBFS, +18 dB at volume 20") << "s16le" << minus9 << kFlat << kAll18 << 0.2f;
        QTest::newRow("s32, -1 dBFS, Xtra Bass at volume 60") << "s32le" << minus1 << kFlat << kXtraBass << 0.6f;
        QTest::newRow("s16, +18 dB from the start, at volume 20") << "s16le" << minus9 << kAll18 << kAll18 << 0.2f;
    }
    void aBoostRaisedWhilePlayingIsHeardAsFromTheStart()
    {
        QFETCH(QString, format);
        QFETCH(double, amplitude);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(float, volume);
        SinkMonitor::OwnSink::Options options;
        options.format = format;
        SinkMonitor::OwnSink integers(options);
        QVERIFY2(integers.ok(), qPrintable(integers.errorText()));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("bass.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            file, 4.0, [amplitude](double t) { return float(amplitude * std::sin(2.0 * M_PI * 80.0 * t)); }));
        output->equalizer.masterGain = volume;
        const int rate = SinkMonitor::kRate;
        setBands(output->equalizer, from);
        SinkMonitor monitor(integers.monitor());
        QVector<Step> steps;
        if (to != from)
            steps << Step{0.6, [this, to](CAudioPlay*) { setBands(output->equalizer, to); }};
        QVERIFY(playAndRecord(file, &monitor, 3200, steps));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0 && first + 3 * rate <= monitor.frames(), "nothing was heard, or not for 3 s");
        // 2.0-2.8 s after the first sound: the change, made 0.6 s in, was heard well before.
        const int a = first + 2 * rate, b = first + rate * 28 / 10;
        const double rms = std::max(monitor.rms(0, a, b), monitor.rms(1, a, b));
        const double peak = std::max(monitor.peak(0, a, b), monitor.peak(1, a, b));
        const double crest = SinkMonitor::toDb(peak / rms);
        const double level = SinkMonitor::toDb(rms);
        // What the setting gives from the start of a playback: the chain's level times the volume.
        const double expected = chainLevelDb(to, amplitude, 80.0) + SinkMonitor::toDb(volume);
        const QString heard = QStringLiteral("crest %1 dB (a sine's is 3.01 dB), level %2 dB (%3 dB from the start)")
                                  .arg(crest, 0, 'f', 2)
                                  .arg(level, 0, 'f', 2)
                                  .arg(expected, 0, 'f', 2);
        QVERIFY2(qAbs(crest - SinkMonitor::toDb(std::sqrt(2.0))) < 0.3, qPrintable(heard));
        QVERIFY2(qAbs(level - expected) < 0.3, qPrintable(heard));
    }

    // A tone of 44100/128 Hz, which Standart and Party leave at the same level (within 0.5 dB): the
    // preset changed while it plays and changed back, or a band dragged up with the slider and back
    // down, as the equalizer dialog does. Every window of two periods (5.8 ms) stays within 3 dB of
    // the steady level: it never steps.
    void aPresetChangeKeepsTheLevel_data()
    {
        QTest::addColumn<QString>("format");    // the sink's
        QTest::addColumn<QStringList>("there"); // the settings on the way there, one after another
        QTest::addColumn<QStringList>("back");
        for (const char* format : {"float32le", "s16le"}) {
            QTest::addRow("%s: Standart to Party and back", format)
                << format << QStringList{QStringLiteral("220,220,180,180,180,180,180,180,210,210")}
                << QStringList{kFlat};
            // 2 dB a step, as a drag of the 10 kHz band's slider sends them.
            QTest::addRow("%s: a band dragged to +6 dB and back", format)
                << format
                << QStringList{"180,180,180,180,180,180,180,180,200,180", "180,180,180,180,180,180,180,180,220,180",
                               "180,180,180,180,180,180,180,180,240,180"}
                << QStringList{"180,180,180,180,180,180,180,180,220,180", "180,180,180,180,180,180,180,180,200,180",
                               kFlat};
        }
    }
    void aPresetChangeKeepsTheLevel()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, there);
        QFETCH(QStringList, back);
        const std::unique_ptr<SinkMonitor::OwnSink> own = sinkInFormat(format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(
            SinkMonitor::writeFloatWav(file, 4.0, [](double t) { return float(0.25 * std::sin(kPeriodRate * t)); }));
        setBands(output->equalizer, kFlat);
        auto apply = [this](const QStringList& settings) {
            return [this, settings](CAudioPlay*) {
                for (int i = 0; i < settings.size(); ++i) {
                    if (i > 0)
                        QTest::qWait(10); // the pace of a drag
                    setBands(output->equalizer, settings[i]);
                }
            };
        };
        SinkMonitor monitor(own ? own->monitor() : sink->monitor());
        QVERIFY(playAndRecord(file, &monitor, 2400, {{0.8, apply(there)}, {1.6, apply(back)}}));
        const int rate = SinkMonitor::kRate;
        const int first = monitor.firstSoundFrame(0.001);
        const int last = monitor.lastSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        // Clear of the start and of the stop, which cuts the sound.
        const int from = first + rate * 3 / 10, to = last - rate * 3 / 10;
        QVERIFY2(to - from > rate * 3 / 2, qPrintable(QStringLiteral("%1 s heard").arg(double(last - first) / rate)));
        for (int ch = 0; ch < 2; ++ch) {
            QVector<double> levels;
            for (int w = from; w + kPeriod * 2 <= to; w += kPeriod)
                levels << monitor.rmsDb(ch, w, w + kPeriod * 2);
            QVector<double> sorted = levels;
            std::sort(sorted.begin(), sorted.end());
            const double steady = sorted[sorted.size() / 2];
            int worst = 0;
            for (int i = 0; i < levels.size(); ++i)
                if (qAbs(levels[i] - steady) > qAbs(levels[worst] - steady))
                    worst = i;
            QVERIFY2(qAbs(levels[worst] - steady) < 3.0,
                     qPrintable(QStringLiteral("channel %1: %2 dB at %3 s after the first sound, steady %4 dB")
                                    .arg(ch)
                                    .arg(levels[worst], 0, 'f', 2)
                                    .arg(double(from + worst * kPeriod - first) / rate, 0, 'f', 3)
                                    .arg(steady, 0, 'f', 2)));
        }
    }

    // A seek mid-tone with a boosting preset, on a sink that never rewinds (so what its monitor gives is
    // what is heard). The file holds one tone before 4 s and another after, so the jump is found in the
    // recording wherever the queue cut the sound before it. The new sound is heard within 0.3 s of the
    // call; around the jump no sample is louder than the steady tones and no step larger than theirs (no
    // click, no ringing filters); and a second after it the equalizer still shapes the tone as it did.
    void aSeekIsANewStart_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::newRow("Rock") << QString(kRock);
        QTest::newRow("+18 dB") << QString(kAll18);
    }
    void aSeekIsANewStart()
    {
        QFETCH(QString, bands);
        SinkMonitor::OwnSink::Options options;
        options.noRewinds = true;
        SinkMonitor::OwnSink still(options);
        QVERIFY2(still.ok(), qPrintable(still.errorText()));
        const int rate = SinkMonitor::kRate;
        constexpr int kBefore = kPeriod, kAfter = 96; // periods of the two tones, in frames
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tones.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(file, 8.0, [](double t) {
            return float(0.1 * std::cos(2.0 * M_PI * 44100.0 * t / (t < 4.0 ? kBefore : kAfter)));
        }));
        // What the equalizer makes of each tone (offline): the level after the jump against the one before.
        const double expectedChangeDb =
            chainLevelDb(bands, 0.1, 44100.0 / kAfter) - chainLevelDb(bands, 0.1, 44100.0 / kBefore);
        setBands(output->equalizer, bands);
        const double target = 5.0;
        const double ahead = SinkMonitor::mixAhead(still.name());
        bool sought = false;
        QString refused;
        std::chrono::steady_clock::time_point called;
        auto seek = [&](CAudioPlay* p) {
            called = std::chrono::steady_clock::now();
            sought = p->seekTo(target);
            const MAC_FileRead* r = p->fileReader;
            refused = QStringLiteral("refused: heard %1 s, read to %2 s of %3, end %4, error %5, stop %6, seekable %7")
                          .arg(output->heardPosition())
                          .arg(r->position.load())
                          .arg(r->duration)
                          .arg(r->endOfData.load())
                          .arg(r->readError.load())
                          .arg(r->stopRequested.load())
                          .arg(p->IsSeekable());
        };
        SinkMonitor monitor(still.monitor());
        QVERIFY(playAndRecord(file, &monitor, int(target * 1000) + 2600, {{1.0, seek}}));
        QVERIFY2(sought, qPrintable(refused));
        const int call = monitor.frameAt(called - std::chrono::microseconds(qint64(ahead * 1e6)));
        QVERIFY2(call > rate / 2 && call + 2 * rate < monitor.frames(),
                 qPrintable(QStringLiteral("the seek at frame %1 of %2").arg(call).arg(monitor.frames())));
        for (int ch = 0; ch < 2; ++ch) {
            // The jump: the first frame from which the tone after it sounds more than the one before.
            const QVector<double> tones{44100.0 / kBefore, 44100.0 / kAfter};
            int jump = -1;
            for (int at = call - rate / 10; at + 2 * rate < monitor.frames() && jump < 0; at += 16)
                if (monitor.dominantFrequency(ch, tones, at, at + 2 * kAfter) == tones[1])
                    jump = at;
            QVERIFY2(jump >= 0, "the jump was not heard, or not followed by two seconds of sound");
            const int around = rate / 100; // 10 ms either side
            const double peakBefore = monitor.peak(ch, jump - rate / 2, jump - rate / 20);
            const double peakAfter = monitor.peak(ch, jump + rate * 3 / 10, jump + rate * 8 / 10);
            const double peak = monitor.peak(ch, jump - around, jump + kBefore + around);
            const double steadyStep = std::max(monitor.largestStep(ch, jump - rate / 2, jump - rate / 20),
                                               monitor.largestStep(ch, jump + rate / 2, jump + rate));
            const double step = monitor.largestStep(ch, jump - around, jump + kBefore + around);
            const double levelBefore = monitor.rmsDb(ch, jump - rate * 6 / 10, jump - rate / 10);
            const double levelAfter = monitor.rmsDb(ch, jump + rate, jump + 2 * rate);
            const double latency = double(jump - call) / rate;
            const QString text =
                QStringLiteral("channel %1: heard %2 s after the call; peak %3 (steady %4 before, %5 after), step %6 "
                               "(steady %7), %8 dB before, %9 dB a second after (%10 dB expected)")
                    .arg(ch)
                    .arg(latency, 0, 'f', 3)
                    .arg(peak, 0, 'f', 4)
                    .arg(peakBefore, 0, 'f', 4)
                    .arg(peakAfter, 0, 'f', 4)
                    .arg(step, 0, 'f', 4)
                    .arg(steadyStep, 0, 'f', 4)
                    .arg(levelBefore, 0, 'f', 2)
                    .arg(levelAfter, 0, 'f', 2)
                    .arg(levelBefore + expectedChangeDb, 0, 'f', 2);
            qInfo("%s", qPrintable(text));
            QVERIFY2(latency < 0.3, qPrintable(text));
            QVERIFY2(peak <= 1.1 * std::max(peakBefore, peakAfter), qPrintable(text));
            QVERIFY2(step <= 1.5 * steadyStep, qPrintable(text));
            QVERIFY2(qAbs(levelAfter - levelBefore - expectedChangeDb) < 0.5, qPrintable(text));
        }
    }

    // Seeks while a steady tone plays, on a sink that never rewinds (what its monitor gives is what is
    // heard): from just before the first seek to a second after the last, no silent run over 20 ms (the
    // new sound reaches the server before the sink mixes past the cut) and no one-sample step above the
    // tone's own (the new sound fades in where the sink plays next, never mid-wave after silence). Rows:
    // one seek; two seeks 20 ms apart; one seek with this process on one core beside a busy loop.
    void aSeekLeavesNoHoleAndNoClick_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("seeks");
        QTest::addColumn<bool>("busy");
        for (const char* format : {"float32le", "s16le"}) {
            QTest::addRow("%s: one seek", format) << QString::fromLatin1(format) << 1 << false;
            QTest::addRow("%s: two seeks 20 ms apart", format) << QString::fromLatin1(format) << 2 << false;
            QTest::addRow("%s: one seek beside a busy loop on the same core", format)
                << QString::fromLatin1(format) << 1 << true;
        }
    }
    void aSeekLeavesNoHoleAndNoClick()
    {
        QFETCH(QString, format);
        QFETCH(int, seeks);
        QFETCH(bool, busy);
        SinkMonitor::OwnSink::Options options;
        options.format = format;
        options.noRewinds = true;
        SinkMonitor::OwnSink still(options);
        QVERIFY2(still.ok(), qPrintable(still.errorText()));
        const int rate = SinkMonitor::kRate;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            file, 8.0, [](double t) { return float(0.5 * std::sin(2.0 * M_PI * 44100.0 * t / kPeriod)); }));
        const double ahead = SinkMonitor::mixAhead(still.name());
        std::vector<std::chrono::steady_clock::time_point> called;
        int sought = 0;
        auto seek = [&](CAudioPlay* p) {
            const double targets[] = {2.5, 5.0}; // the last one at 5 s
            for (int i = 2 - seeks; i < 2; ++i) {
                if (i > 2 - seeks) // the user's second click, 20 ms after the first
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                called.push_back(std::chrono::steady_clock::now());
                sought += p->seekTo(targets[i]) ? 1 : 0;
            }
        };
        std::unique_ptr<OneCoreBusy> loop = busy ? std::make_unique<OneCoreBusy>() : nullptr;
        SinkMonitor monitor(still.monitor());
        const bool played = playAndRecord(file, &monitor, 6600, {{1.0, seek}});
        loop.reset();
        QVERIFY(played);
        QCOMPARE(sought, seeks);
        const int first = monitor.frameAt(called.front() - std::chrono::microseconds(qint64(ahead * 1e6)));
        const int last = monitor.frameAt(called.back() - std::chrono::microseconds(qint64(ahead * 1e6)));
        const int from = first - rate / 5;
        const int to = last + rate;
        QVERIFY2(from > rate / 2 && to + rate / 2 < monitor.frames(),
                 qPrintable(QStringLiteral("the seek at frame %1 of %2").arg(first).arg(monitor.frames())));
        const SinkMonitor::Continuity heard = monitor.continuity(from, to, 0.001);
        QVERIFY2(heard.gapMs.isEmpty(), qPrintable(QStringLiteral("silence around the seek: ") + heard.text()));
        for (int ch = 0; ch < 2; ++ch) {
            int at = 0;
            const double tone = monitor.largestStep(ch, from - rate / 2, from, &at);
            const double step = monitor.largestStep(ch, from, to, &at);
            QVERIFY2(
                step <= 1.5 * tone,
                qPrintable(QStringLiteral("channel %1: a step of %2 at %3 s from the first seek (the tone's own %4)")
                               .arg(ch)
                               .arg(step, 0, 'f', 4)
                               .arg(double(at - first) / rate, 0, 'f', 3)
                               .arg(tone, 0, 'f', 4)));
        }
    }
};

HALVANA_TEST_MAIN_CORE(tst_soundoutput)
#include "tst_soundoutput.moc"
