#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "platform/GainHistory.h"
#include "platform/OutputQueue.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {
// A tone of 44100/128 Hz at half scale: a whole number of periods in every block, so its peak over
// each period is its level there.
constexpr int kPeriod = 128;
constexpr double kAmplitude = 0.5;
} // namespace

// The player's controls as they reach a sink of this test's own on the private sound server: a
// change of the volume, mute, pause, play and stop, on a sink that takes back what it mixed ahead
// (rewinds) and on one that cannot (as PipeWire's pulse server), float and 16-bit. Each is heard as a
// ramp: no one-sample step above 1.5 times the tone's own, and no gap in a sound that goes on; and
// each is heard within 0.1 s, or past what the sink mixed ahead and the margin the queue gave the
// writes where that is longer (what the sink has mixed plays first where it cannot rewind; the sinks
// here run at 0.05 s and 0.1 s). Where the monitor cannot tell where a control lies in its recording
// (it stalled, or lost frames or gave them out again, as a rewinding sink's monitor does at the rewind
// each control causes), that control is not judged and the row says so.
class tst_controlramps : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString tone;
    std::unique_ptr<cWavOutput> output;

    struct Control
    {
        QString name;
        std::chrono::steady_clock::time_point at; // right before the call
        double ahead = 0;                         // the sink's latency then, seconds
        double before = 0, after = 0;             // the tone's level (peak) on either side
        OutputQueue::Placement placed;            // where the queue put its ramp
        int underflows = 0;                       // the queue found its stream empty meanwhile
    };

    static std::unique_ptr<CAudioPlay> startPlayer(const QString& path, cWavOutput* out, double from)
    {
        auto player = std::make_unique<CAudioPlay>();
        player->Init();
        QByteArray file = QFile::encodeName(path);
        if (!player->PlayFile(file.data()))
            return nullptr;
        player->SetOutputDevice(out);
        if (!player->StartAt(from))
            return nullptr;
        return player;
    }

    bool heard(double seconds) const
    {
        return QTest::qWaitFor([this, seconds] { return output->heardPosition() >= seconds; }, 15000);
    }

    // The peak of a channel over the tone's period that holds frame n.
    static double periodPeak(const SinkMonitor& m, int ch, int n) { return m.peak(ch, n, n + kPeriod); }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        tone = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            tone, 12.0, [](double t) { return float(kAmplitude * std::sin(2.0 * M_PI * 44100.0 * t / kPeriod)); }));
        output = std::make_unique<cWavOutput>();
    }
    void cleanupTestCase() { output.reset(); }

    void aControlIsARampHeardSoon_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("noRewinds");
        QTest::addColumn<QString>("controls");
        for (const char* format : {"float32le", "s16le"}) {
            for (bool noRewinds : {true, false}) {
                const char* sink = noRewinds ? "no rewinds" : "rewinds";
                for (const char* controls : {"volume 20,volume 100", "mute,unmute", "pause,play", "stop"})
                    QTest::addRow("%s, %s: %s", format, sink, controls)
                        << QString::fromLatin1(format) << noRewinds << QString::fromLatin1(controls);
            }
        }
    }
    void aControlIsARampHeardSoon()
    {
        QFETCH(QString, format);
        QFETCH(bool, noRewinds);
        QFETCH(QString, controls);
        SinkMonitor::OwnSink::Options options;
        options.format = format;
        options.noRewinds = noRewinds;
        SinkMonitor::OwnSink sink(options);
        QVERIFY2(sink.ok(), qPrintable(sink.errorText()));
        output->setVolume(1.0f, false);
        const int rate = SinkMonitor::kRate;

        SinkMonitor monitor(sink.monitor());
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        std::unique_ptr<CAudioPlay> player = startPlayer(tone, output.get(), 0.0);
        QVERIFY(player);
        QVERIFY(heard(1.5));
        std::vector<Control> done;
        double position = 1.5;
        for (const QString& what : controls.split(QLatin1Char(','))) {
            Control c;
            c.name = what;
            c.ahead = SinkMonitor::mixAhead(sink.name());
            const int underflows = OutputQueue::underflowsInProcess();
            const int placedBefore = OutputQueue::latestPlacement().count;
            c.at = std::chrono::steady_clock::now();
            if (what.startsWith(QLatin1String("volume ")))
                output->setVolume(what.mid(7).toFloat() / 100.0f, false);
            else if (what == QLatin1String("mute") || what == QLatin1String("unmute"))
                output->setVolume(1.0f, what == QLatin1String("mute"));
            else if (what == QLatin1String("pause") || what == QLatin1String("stop")) {
                position = output->Silence();
                player->Stop();
                player->Close(); // the output closes its queue at once
                player.reset();
            } else if (what == QLatin1String("play")) {
                player = startPlayer(tone, output.get(), position);
                QVERIFY(player);
            }
            if (player) {
                position += 1.0;
                QVERIFY(heard(position));
            } else {
                QTest::qWait(1000); // a second of what the sink plays after it
            }
            c.placed = OutputQueue::latestPlacement();
            if (what != QLatin1String("play"))
                QVERIFY2(
                    c.placed.count > placedBefore,
                    qPrintable(what + QStringLiteral(": the output placed no change (its server did not answer)")));
            c.underflows = OutputQueue::underflowsInProcess() - underflows;
            done.push_back(c);
        }
        if (player) {
            player->Stop();
            player->Close();
            player.reset();
        }
        QTest::qWait(300);
        monitor.stop();

        // The tone's own largest step between samples, at full level, before the first control.
        const int first =
            monitor.frameAt(done.front().at - std::chrono::microseconds(qint64(done.front().ahead * 1e6)));
        QVERIFY2(first > rate && first + rate / 2 < monitor.frames(),
                 qPrintable(QStringLiteral("the first control at frame %1 of %2").arg(first).arg(monitor.frames())));
        QStringList unjudged;
        for (const Control& c : done) {
            const auto heardAt = c.at - std::chrono::microseconds(qint64(c.ahead * 1e6));
            // A start (the play after a pause) opens its queue first: its sound is looked for over a second.
            const bool start = c.name == QLatin1String("play");
            const int reach = start ? rate : rate / 2;
            const SinkMonitor::MapTrust trust = monitor.mapTrust(heardAt, 0.5, double(reach) / rate);
            qInfo("%s: %s", qPrintable(c.name), qPrintable(trust.text()));
            // Where the monitor lost frames or gave them out again (as a sink that rewinds does at the
            // rewind a control causes: by up to its latency), or stood still, its recording is not what
            // was heard when: the control is not judged.
            if (!trust.problem().isEmpty()) {
                unjudged << c.name + QStringLiteral(": ") + trust.problem();
                continue;
            }
            const int call = monitor.frameAt(heardAt);
            QVERIFY2(call > rate / 2 && call + reach < monitor.frames(),
                     qPrintable(QStringLiteral("%1 at frame %2 of %3").arg(c.name).arg(call).arg(monitor.frames())));
            // A sink that rewinds mixes a new stream's first milliseconds again after its monitor gave
            // them out: a start is judged where the sink cannot rewind.
            if (start && !noRewinds)
                continue;
            // Heard within 0.1 s, or once what the sink mixed ahead has played and the writes' margin
            // has passed, where the queue placed its ramp that far (and the wait for the server's answer
            // where the last poll no longer told where the sink plays); the ramp itself is heard once
            // half of it has played, and this measure reads the tone's period (less than the ramp).
            const double bound = std::max(0.1, c.placed.seconds()) + GainHistory::kRampSeconds;
            const QString placed = QStringLiteral("the queue placed it %1 s past the heard position: waited %2 s, the "
                                                  "sink mixed %3 s ahead, a margin of %4 s; the bound %5 s")
                                       .arg(c.placed.seconds(), 0, 'f', 3)
                                       .arg(c.placed.waitedSeconds, 0, 'f', 3)
                                       .arg(c.placed.mixedAheadSeconds, 0, 'f', 3)
                                       .arg(c.placed.marginSeconds, 0, 'f', 3)
                                       .arg(bound, 0, 'f', 3);
            for (int ch = 0; ch < 2; ++ch) {
                int at = 0;
                const double own = monitor.largestStep(ch, first - rate / 2, first - rate / 10, &at);
                const double before = monitor.peak(ch, call - rate / 2, call - rate / 5);
                const double after = monitor.peak(ch, call + reach * 3 / 5, call + reach);
                // Where the level has gone half the way: the change heard.
                const double middle = (before + after) / 2.0;
                int change = -1;
                for (int n = call - rate / 5; n < call + reach && change < 0; n += kPeriod / 4)
                    if (after < before ? periodPeak(monitor, ch, n) < middle : periodPeak(monitor, ch, n) > middle)
                        change = n;
                const double step = monitor.largestStep(ch, call - rate / 10, call + reach, &at);
                const double latency = change < 0 ? -1.0 : double(change - call) / rate;
                QString text =
                    QStringLiteral("%1, channel %2: level %3 to %4, heard %5 s after the call (the sink's latency "
                                   "%6 s); a step of %7 at %8 s (the tone's own %9)")
                        .arg(c.name)
                        .arg(ch)
                        .arg(before, 0, 'f', 3)
                        .arg(after, 0, 'f', 3)
                        .arg(latency, 0, 'f', 3)
                        .arg(c.ahead, 0, 'f', 3)
                        .arg(step, 0, 'f', 4)
                        .arg(double(at - call) / rate, 0, 'f', 3)
                        .arg(own, 0, 'f', 4);
                if (!start)
                    text += QStringLiteral("; ") + placed;
                qInfo("%s", qPrintable(text));
                QVERIFY2(qAbs(before - after) > 0.3 * std::max(before, after), qPrintable(text));
                QVERIFY2(change >= 0, qPrintable(text));
                if (!start)
                    QVERIFY2(latency < bound, qPrintable(text));
                // The sound heard on either side of the change goes on without a hole: a step inside
                // one is a gap (the server found the stream empty, or the sink skipped), not a ramp too short.
                const double loud = std::max(before, after);
                const bool both = std::min(before, after) > 0.01;
                if (change >= 0 && loud > 0.01) {
                    const int ramp = int(GainHistory::kRampSeconds * rate) + kPeriod;
                    const int from = both || before > after ? call - rate / 10 : change + ramp;
                    const int to = both || after > before ? call + reach : change - ramp;
                    const SinkMonitor::Continuity whole =
                        monitor.continuity(from, to, (both ? std::min(before, after) : loud) / 4);
                    QVERIFY2(
                        whole.problem().isEmpty(),
                        qPrintable(QStringLiteral("gap: %1: %2; the queue found its stream empty %3 times; the call "
                                                  "at %5 s of the recording (%4)")
                                       .arg(c.name, whole.text())
                                       .arg(c.underflows)
                                       .arg(text)
                                       .arg(double(call) / rate, 0, 'f', 3)));
                }
                QVERIFY2(step <= 1.5 * own, qPrintable(text));
            }
        }
        if (!unjudged.isEmpty())
            QSKIP(qPrintable(QStringLiteral("not judged: ") + unjudged.join(QStringLiteral("; "))));
    }
};

HALVANA_TEST_MAIN_CORE(tst_controlramps)
#include "tst_controlramps.moc"
