#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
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
// each is heard within 0.1 s, or the sink's own latency and 50 ms where that is longer (what the
// sink has mixed plays first where it cannot rewind; the sinks here run at 0.05 s and 0.1 s).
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
            done.push_back(c);
            if (player) {
                position += 1.0;
                QVERIFY(heard(position));
            } else {
                QTest::qWait(1000); // a second of what the sink plays after it
            }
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
        for (const Control& c : done) {
            const int call = monitor.frameAt(c.at - std::chrono::microseconds(qint64(c.ahead * 1e6)));
            QVERIFY2(call > rate / 2 && call + rate / 2 < monitor.frames(),
                     qPrintable(QStringLiteral("%1 at frame %2 of %3").arg(c.name).arg(call).arg(monitor.frames())));
            // A sink that rewinds mixes a new stream's first milliseconds again after its monitor gave
            // them out: a start (the play after a pause) is judged where the sink cannot rewind.
            if (c.name == QLatin1String("play") && !noRewinds)
                continue;
            for (int ch = 0; ch < 2; ++ch) {
                int at = 0;
                const double own = monitor.largestStep(ch, first - rate / 2, first - rate / 10, &at);
                const double before = monitor.peak(ch, call - rate / 2, call - rate / 5);
                const double after = monitor.peak(ch, call + rate * 3 / 10, call + rate / 2);
                // Where the level has gone half the way: the change heard.
                const double middle = (before + after) / 2.0;
                int change = -1;
                for (int n = call - rate / 5; n < call + rate / 2 && change < 0; n += kPeriod / 4)
                    if (after < before ? periodPeak(monitor, ch, n) < middle : periodPeak(monitor, ch, n) > middle)
                        change = n;
                const double step = monitor.largestStep(ch, call - rate / 10, call + rate / 2, &at);
                const double latency = change < 0 ? -1.0 : double(change - call) / rate;
                const QString text =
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
                qInfo("%s", qPrintable(text));
                QVERIFY2(qAbs(before - after) > 0.3 * std::max(before, after), qPrintable(text));
                // A play is a start, which has its queue to open first.
                if (c.name != QLatin1String("play"))
                    QVERIFY2(change >= 0 && latency < std::max(0.1, c.ahead + 0.05), qPrintable(text));
                QVERIFY2(step <= 1.5 * own, qPrintable(text));
                if (after > 0.01 && before > 0.01) {
                    // A sound that goes on has no hole.
                    const SinkMonitor::Continuity whole =
                        monitor.continuity(call - rate / 10, call + rate / 2, std::min(before, after) / 4);
                    QVERIFY2(whole.problem().isEmpty(), qPrintable(c.name + QStringLiteral(": ") + whole.text()));
                }
            }
        }
    }
};

HALVANA_TEST_MAIN_CORE(tst_controlramps)
#include "tst_controlramps.moc"
