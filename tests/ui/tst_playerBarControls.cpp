#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "kit/customButton.h"
#include "kit/volumeSlider.h"
#include "platform/GainHistory.h"
#include "platform/OutputQueue.h"
#include "shell/playerWidget.h"
#include "shell/splashScreen.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using Model = kalvoroDataModel;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The level of each 10 ms window of the left channel, in dBFS.
QVector<double> windowLevels(const SinkMonitor& m)
{
    QVector<double> levels;
    for (int from = 0; from + 441 <= m.frames(); from += 441)
        levels << m.rmsDb(0, from, from + 441);
    return levels;
}

// A ramp that tells the second of the file from the sample value.
constexpr double kRampStart = 0.05;
constexpr double kRampPerSecond = 0.07;
// A gentler one, long enough for a jump of 15 s.
constexpr double kLongRampPerSecond = 0.03;
constexpr double kLongRampSeconds = 24.0;
// Long enough for five jumps of 15 s.
constexpr double kLongToneSeconds = 100.0;

// Loops that keep cores busy while they live.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace

// The player bar's controls as the sink plays them, from a recording of this test's own sink that
// runs without a break from before each playback: volume, mute, stop and pause are heard at once,
// a pause resumes where its sound stopped, and an equalizer boost at a low volume stays unclipped.
class tst_playerBarControls : public QObject
{
    Q_OBJECT
    std::unique_ptr<SinkMonitor::OwnSink> sink;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;
    QStandardItemModel rows;
    QString toneId;
    QString rampId;
    QString longRampId;
    QString longToneId;

    QString recordingOf(const QString& path)
    {
        const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
        const QString id = FrontEnd::addRecording("-1", "Sender", "Sendung", start, start.addSecs(60), 2);
        FrontEnd::addFileRow(id, path, 1);
        return id;
    }

    // Plays the recording through the bar as a click on a list row does (a new row each time, so
    // the playback starts at the beginning), and waits until the splash has gone.
    bool play(const QString& id)
    {
        auto* item = new QStandardItem(QStringLiteral("Aufnahme"));
        item->setData(id, Model::IdRole);
        item->setData(QStringLiteral("Aufnahme"), Model::NameRole);
        item->setData(int(Model::LocalRecordingItem), Model::ItemTypeRole);
        item->setData(id, Model::GroupIdsRole);
        rows.appendRow(item);
        bar->playIndex(item->index(), QModelIndex());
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

    // Until the bar has shown the position `seconds` of the playback.
    bool heardFor(int seconds)
    {
        return QTest::qWaitFor(
            [&] { return bar->player()->player && bar->findChild<QSlider*>("timeSlider")->value() >= seconds; }, 15000);
    }

    void setVolume(int v) { bar->findChild<volumeSlider*>("volumeSlider")->setValue(v); }
    void setMuted(bool on)
    {
        if (bar->isMuted() != on)
            bar->findChild<customButton*>("muteBtn")->click();
    }
    void setBoost(bool on)
    {
        eqSetting preset;
        preset.name = QStringLiteral("Test");
        preset.editAble = true;
        for (int& v : preset.values)
            v = on ? 360 : 180; // +18 dB in every band, or flat
        Database::instance()->setEqSetting(&preset);
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        // A sink that cannot rewind: a rewinding sink moves its monitor's frames against the clock at the
        // rewind each control causes, so that when a control is heard cannot be told there.
        SinkMonitor::OwnSink::Options options;
        options.noRewinds = true;
        sink = std::make_unique<SinkMonitor::OwnSink>(options);
        QVERIFY2(sink->ok(), qPrintable(sink->errorText()));
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        host->show();

        const QString tone = dir->path() + QStringLiteral("/tone.wav");
        QVERIFY(SinkMonitor::writeFloatWav(tone, 20.0,
                                           [](double t) { return float(0.5 * std::sin(2 * M_PI * 440.0 * t)); }));
        toneId = recordingOf(tone);
        const QString ramp = dir->path() + QStringLiteral("/ramp.wav");
        QVERIFY(
            SinkMonitor::writeFloatWav(ramp, 12.0, [](double t) { return float(kRampStart + kRampPerSecond * t); }));
        rampId = recordingOf(ramp);
        const QString longRamp = dir->path() + QStringLiteral("/longramp.wav");
        QVERIFY(SinkMonitor::writeFloatWav(longRamp, kLongRampSeconds,
                                           [](double t) { return float(kRampStart + kLongRampPerSecond * t); }));
        longRampId = recordingOf(longRamp);
        const QString longTone = dir->path() + QStringLiteral("/longtone.wav");
        QVERIFY(SinkMonitor::writeFloatWav(longTone, kLongToneSeconds,
                                           [](double t) { return float(0.1 * std::sin(2 * M_PI * 440.0 * t)); }));
        longToneId = recordingOf(longTone);
    }

    void cleanupTestCase()
    {
        host.reset();
        FrontEnd::settle();
        sink.reset();
    }

    void cleanup()
    {
        if (bar) {
            bar->player()->stop();
            setMuted(false);
            setVolume(100);
        }
        setBoost(false);
    }

    // From the press on the bar to the sink: the level reaches the new one within 0.1 s, or past what
    // the sink mixed ahead and the writes' margin where the queue placed it further. An
    // equalizer boost that would clip at full volume stays unclipped at a low one (a sine keeps
    // its crest factor of 1.41), as it did while the volume was applied to the samples.
    void controlsAreHeardAtOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("fromVolume");
        QTest::addColumn<int>("toVolume");
        QTest::addColumn<bool>("boost");
        QTest::addColumn<bool>("startMuted");
        QTest::addColumn<double>("changeDb"); // NaN: silent after the control

        QTest::newRow("volume 100 to 25") << "volume" << 100 << 25 << false << false << -12.04;
        QTest::newRow("volume 25 to 100") << "volume" << 25 << 100 << false << false << 12.04;
        QTest::newRow("boosted by 18 dB, volume 20 to 5") << "volume" << 20 << 5 << true << false << -12.04;
        QTest::newRow("mute") << "mute" << 100 << 100 << false << false << qQNaN();
        QTest::newRow("stop") << "stopBtn" << 100 << 100 << false << false << qQNaN();
        QTest::newRow("pause") << "pauseBtn" << 100 << 100 << false << false << qQNaN();
    }
    void controlsAreHeardAtOnce()
    {
        QFETCH(QString, control);
        QFETCH(int, fromVolume);
        QFETCH(int, toVolume);
        QFETCH(bool, boost);
        QFETCH(bool, startMuted);
        QFETCH(double, changeDb);

        setBoost(boost);
        setVolume(fromVolume);
        setMuted(startMuted);
        SinkMonitor monitor(sink->monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        QVERIFY(play(toneId));
        QVERIFY(heardFor(2));
        const double ahead = SinkMonitor::mixAhead(sink->name());
        const int placedBefore = OutputQueue::latestPlacement().count;
        const SteadyClock::time_point pressed = SteadyClock::now();
        if (control == QLatin1String("volume"))
            setVolume(toVolume);
        else if (control == QLatin1String("mute") || control == QLatin1String("unmute"))
            setMuted(control == QLatin1String("mute"));
        else
            bar->findChild<customButton*>(control)->click();
        QTest::qWait(1000); // what the sink plays after the press
        const OutputQueue::Placement placed = OutputQueue::latestPlacement();
        QVERIFY2(placed.count > placedBefore, "the output placed no change (its server did not answer)");
        monitor.stop();
        QVERIFY(monitor.errorText().isEmpty());

        const auto heardAt = pressed - std::chrono::microseconds(qint64(ahead * 1e6));
        const SinkMonitor::MapTrust trust = monitor.mapTrust(heardAt, 0.4, 0.9);
        qInfo("%s", qPrintable(trust.text()));
        if (!trust.problem().isEmpty())
            QSKIP(qPrintable(QStringLiteral("not judged: ") + trust.problem()));
        const int at = monitor.frameAt(heardAt);
        QVERIFY2(at > SinkMonitor::kRate && at < monitor.frames() - SinkMonitor::kRate / 2,
                 qPrintable(QStringLiteral("press at frame %1 of %2").arg(at).arg(monitor.frames())));
        const double silentDb = -90.0;
        const double before = startMuted ? silentDb : monitor.rmsDb(0, at - SinkMonitor::kRate * 4 / 10, at - 4410);
        // Unmuted, the sine of 0.5 at full volume: -9.03 dBFS.
        const double expected = qIsNaN(changeDb) ? silentDb : startMuted ? -9.03 : before + changeDb;
        const double midway = qIsNaN(changeDb) ? -60.0 : (before + expected) / 2;
        if (!startMuted)
            QVERIFY2(before > -40.0, qPrintable(QStringLiteral("%1 dB before the press").arg(before)));

        // The first 10 ms window past the middle between the old level and the new one.
        const QVector<double> levels = windowLevels(monitor);
        const int from = std::max(0, at / 441 - 10);
        int changed = -1;
        for (int w = from; w < levels.size() && changed < 0; ++w)
            if ((expected > before) == (std::max(levels[w], silentDb) > midway))
                changed = w;
        QVERIFY2(changed >= 0, "the level did not change");
        const double latency = double(changed * 441 - at) / SinkMonitor::kRate;
        // A change is written past what the sink has mixed (a sink that cannot take it back would step):
        // heard within 0.1 s, or once what the sink mixed ahead has played and the writes' margin has
        // passed, where the queue placed its ramp that far; plus 0.05 s for the press's way through the
        // bar to the output and this measure's 10 ms windows.
        const double bound = std::max(0.100, placed.seconds()) + 0.050;
        const QString text = QStringLiteral("before %1 dB, expected %2 dB, heard after %3 s (the sink's latency %4 s); "
                                            "the queue placed it %5 s past the heard position: waited %6 s, the sink "
                                            "mixed %7 s ahead, a margin of %8 s; the bound %9 s")
                                 .arg(before, 0, 'f', 2)
                                 .arg(expected, 0, 'f', 2)
                                 .arg(latency, 0, 'f', 3)
                                 .arg(ahead, 0, 'f', 3)
                                 .arg(placed.seconds(), 0, 'f', 3)
                                 .arg(placed.waitedSeconds, 0, 'f', 3)
                                 .arg(placed.mixedAheadSeconds, 0, 'f', 3)
                                 .arg(placed.marginSeconds, 0, 'f', 3)
                                 .arg(bound, 0, 'f', 3);
        qInfo("%s", qPrintable(text));
        QVERIFY2(latency < bound, qPrintable(text));

        // And it stays there: the new level, or silence.
        const int settledFrom = at + SinkMonitor::kRate * 3 / 10;
        const int settledTo = std::min(monitor.frames(), at + SinkMonitor::kRate * 9 / 10);
        if (qIsNaN(changeDb)) {
            QVERIFY2(monitor.peak(0, settledFrom, settledTo) < 0.001,
                     qPrintable(QString::number(monitor.peak(0, settledFrom, settledTo))));
        } else {
            const double level = monitor.rmsDb(0, settledFrom, settledTo);
            QVERIFY2(qAbs(level - expected) < 1.0,
                     qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(level).arg(expected)));
            const double crest = monitor.peak(0, settledFrom, settledTo) / monitor.rms(0, settledFrom, settledTo);
            QVERIFY2(qAbs(crest - M_SQRT2) < 0.03, qPrintable(QStringLiteral("crest factor %1").arg(crest)));
        }
    }

    // Pause and play again: the sound goes on where it stopped, neither skipping nor repeating
    // more than 50 ms, and the bar shows the second that was heard. The null sink cannot take back
    // what it mixed ahead of the pause (a device's sink drops it): that much more may repeat here.
    void pauseResumesWhereTheSoundStopped()
    {
        setVolume(100);
        // The resumed sound is a start: a rewinding sink's monitor leaves out its first milliseconds,
        // which the sink mixes again after its monitor gave them out.
        SinkMonitor::OwnSink::Options options;
        options.noRewinds = true;
        SinkMonitor::OwnSink own(options);
        QVERIFY2(own.ok(), qPrintable(own.errorText()));
        SinkMonitor monitor(own.monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        QVERIFY(play(rampId));
        QVERIFY(heardFor(3));
        const double ahead = SinkMonitor::mixAhead(own.name());
        const SteadyClock::time_point paused = SteadyClock::now();
        bar->findChild<customButton*>("pauseBtn")->click();
        const int shown = bar->findChild<QSlider*>("timeSlider")->value();
        QTest::qWait(800); // a pause long enough to find in the recording
        bar->onPlayBtn();
        QVERIFY(splashGone());
        QVERIFY(heardFor(shown + 1));
        monitor.stop();
        QVERIFY(monitor.errorText().isEmpty());

        const QVector<float>& s = monitor.samples();
        const int at = monitor.frameAt(paused);
        QVERIFY(at > 0 && at < monitor.frames());
        int silent = at - SinkMonitor::kRate / 5;
        while (silent < monitor.frames() && std::fabs(s[2 * silent]) > 0.001f)
            ++silent;
        int resumed = silent + SinkMonitor::kRate / 5;
        while (resumed < monitor.frames() && std::fabs(s[2 * resumed]) < 0.01f)
            ++resumed;
        QVERIFY2(silent > at - SinkMonitor::kRate / 5 && resumed < monitor.frames(), "no pause heard");
        // The pause fades out over 5 ms and the resumed sound fades in: the ramp is read 10 ms before
        // the silence and 10 ms into the sound, where it has its full level.
        const int edge = SinkMonitor::kRate / 100;
        QVERIFY(silent - edge > 0 && resumed + edge < monitor.frames());
        const double stoppedAt = (s[2 * (silent - edge)] - kRampStart) / kRampPerSecond + 0.010;
        const double resumedAt = (s[2 * (resumed + edge)] - kRampStart) / kRampPerSecond - 0.010;
        qInfo("stopped at %.3f s, resumed at %.3f s, the bar showed %d s (the sink mixes %.3f s ahead)", stoppedAt,
              resumedAt, shown, ahead);
        QVERIFY2(stoppedAt > 2.5, qPrintable(QString::number(stoppedAt)));
        QVERIFY2(resumedAt - stoppedAt <= 0.050 && stoppedAt - resumedAt <= 0.050 + ahead,
                 qPrintable(QStringLiteral("stopped at %1 s, resumed at %2 s")
                                .arg(stoppedAt, 0, 'f', 3)
                                .arg(resumedAt, 0, 'f', 3)));
        QVERIFY2(qAbs(shown - stoppedAt) <= 0.55,
                 qPrintable(QStringLiteral("the bar showed %1 s, heard %2 s").arg(shown).arg(stoppedAt)));
    }

    // "<<" and ">>" while paused move where Play resumes (the bar shows it at once), and "<<" within the
    // first 15 s goes to the start, paused or playing: after the press the sink plays that second of
    // the file, steadily.
    void fastButtonsMoveThePosition_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("by"); // seconds from the one shown; the start for any below it
        QTest::newRow(">> while paused") << "fastForwardBtn" << true << 15;
        QTest::newRow("<< while paused, within the first 15 s") << "fastBackwardBtn" << true << -15;
        QTest::newRow("<< while playing, within the first 15 s") << "fastBackwardBtn" << false << -15;
    }
    void fastButtonsMoveThePosition()
    {
        QFETCH(QString, button);
        QFETCH(bool, paused);
        QFETCH(int, by);
        setVolume(100);
        auto* slider = bar->findChild<QSlider*>("timeSlider");
        SinkMonitor monitor(sink->monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        QVERIFY(play(longRampId));
        QVERIFY(heardFor(3));
        if (paused)
            bar->findChild<customButton*>("pauseBtn")->click();
        const int shown = slider->value();
        const int wanted = std::max(0, shown + by);
        const SteadyClock::time_point pressed = SteadyClock::now();
        bar->findChild<customButton*>(button)->click();
        QTRY_COMPARE(slider->value(), wanted);
        if (paused) {
            bar->findChild<customButton*>("playBtn")->click();
            QVERIFY(splashGone());
        }
        QVERIFY(heardFor(wanted + 2));
        monitor.stop();
        QVERIFY(monitor.errorText().isEmpty());

        // The first 10 ms after the press that hold one second of the file (about that one, or later).
        const QVector<float>& s = monitor.samples();
        const double lo = kRampStart + kLongRampPerSecond * (wanted - 0.5);
        const double hi = kRampStart + kLongRampPerSecond * (wanted + 0.8);
        int steady = 0;
        int found = -1;
        for (int f = std::max(0, monitor.frameAt(pressed)); f < monitor.frames() && found < 0; ++f) {
            steady = s[2 * f] >= lo && s[2 * f] <= hi ? steady + 1 : 0;
            if (steady == SinkMonitor::kRate / 100)
                found = f;
        }
        const double last = (s[2 * (monitor.frames() - 1)] - kRampStart) / kLongRampPerSecond;
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("from %1 s shown, %2 s wanted: never heard; the recording "
                                                       "ends at %3 s of the file")
                                            .arg(shown)
                                            .arg(wanted)
                                            .arg(last, 0, 'f', 2)));
    }

    // Clicked in quick succession, ">>" and "<<" each count from where the last one aimed, not from
    // the second still heard before that seek lands: five clicks 0.18 s apart move 75 s, idle and
    // beside two busy loops; within the file, from its start to its end.
    void fastButtonsInQuickSuccession_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("from"); // the second sought first
        QTest::addColumn<int>("by");   // where the five clicks lead, from the second shown
        QTest::addColumn<int>("busyLoops");
        QTest::newRow(">>, idle") << "fastForwardBtn" << 2 << 75 << 0;
        QTest::newRow(">>, beside two busy loops") << "fastForwardBtn" << 2 << 75 << 2;
        QTest::newRow("<<, idle") << "fastBackwardBtn" << 90 << -75 << 0;
        QTest::newRow("<<, beside two busy loops") << "fastBackwardBtn" << 90 << -75 << 2;
        // 15 s from the end no further jump is made; the start is as far back as it goes.
        QTest::newRow(">> up to the last jump within the file") << "fastForwardBtn" << 50 << 45 << 0;
        QTest::newRow("<< down to the start") << "fastBackwardBtn" << 40 << -40 << 0;
    }
    void fastButtonsInQuickSuccession()
    {
        QFETCH(QString, button);
        QFETCH(int, from);
        QFETCH(int, by);
        QFETCH(int, busyLoops);
        auto* slider = bar->findChild<QSlider*>("timeSlider");
        QVERIFY(play(longToneId));
        QVERIFY(heardFor(1));
        QCOMPARE(slider->maximum(), int(kLongToneSeconds));
        QSignalSpy heard(bar->player(), &audioPlayer::timeChanged);
        slider->setValue(from); // as the user's move does
        QVERIFY(
            QTest::qWaitFor([&] { return !heard.isEmpty() && qAbs(heard.last().at(0).toInt() - from) <= 1; }, 5000));

        BusyLoops loops(busyLoops);
        auto* fast = bar->findChild<customButton*>(button);
        const int shown = slider->value();
        const int wanted = shown + by;
        for (int click = 0; click < 5; ++click) {
            if (click > 0)
                QTest::qWait(180);
            fast->click();
        }
        // Heard there (a seek lands within a second), and playing on from there.
        const auto at = [&] { return heard.isEmpty() ? -1 : heard.last().at(0).toInt(); };
        const bool arrived = QTest::qWaitFor([&] { return at() >= wanted - 1 && at() <= wanted + 2; }, 5000);
        QVERIFY2(arrived, qPrintable(QStringLiteral("from %1 s shown, five clicks heard at %2 s, not %3 s")
                                         .arg(shown)
                                         .arg(at())
                                         .arg(wanted)));
        QVERIFY2(qAbs(slider->value() - at()) <= 1,
                 qPrintable(QStringLiteral("the slider at %1 s, heard %2 s").arg(slider->value()).arg(at())));
    }
};

HALVANA_TEST_MAIN_GUI(tst_playerBarControls)
#include "tst_playerBarControls.moc"
