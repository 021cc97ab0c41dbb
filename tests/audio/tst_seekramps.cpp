#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "platform/OutputQueue.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
// A tone of 44100/128 Hz at half scale: its own largest step from one sample to the next is 0.0245.
constexpr int kPeriod = 128;
constexpr double kAmplitude = 0.5;

using SteadyClock = std::chrono::steady_clock;

} // namespace

// Seeks heard on sinks of the private sound server, through the player and its sound output: a seek is a
// cut of the old sound and a start of the new one, and both reach the sink as ramps, also when the new
// sound reaches the server late (a busy machine) and when many seeks come one after another (a drag).
class tst_seekramps : public QObject
{
    Q_OBJECT
    cWavOutput* output = nullptr;
    QTemporaryDir dir;
    QString tone;

    // Plays the tone file on `sink` while its monitor records; once a second was heard, `seeks` runs
    // (it notes when it called each seek); records until a second and a half after it. *ahead: how far
    // the sink mixed ahead while it played (SinkMonitor::mixAhead).
    bool playAndSeek(SinkMonitor* monitor, const QString& sink, const std::function<void(CAudioPlay*)>& seeks,
                     double* ahead)
    {
        auto player = std::make_unique<CAudioPlay>();
        player->Init();
        QByteArray path = QFile::encodeName(tone);
        if (!player->PlayFile(path.data()) || !monitor->start()) {
            qWarning("%s", qPrintable(monitor->errorText()));
            return false;
        }
        player->SetOutputDevice(output);
        player->Start(0, 0);
        if (!QTest::qWaitFor([this] { return output->heardPosition() >= 1.0; }, 15000)) {
            qWarning("a second not heard in 15 s (heard %.2f s)", output->heardPosition());
            return false;
        }
        *ahead = SinkMonitor::mixAhead(sink);
        qInfo("the sink mixes %.3f s ahead", *ahead);
        seeks(player.get());
        QTest::qWait(1500);
        player->Stop();
        player->Close();
        QTest::qWait(300);
        monitor->stop();
        return true;
    }

    // From 0.2 s before the first seek as heard to a second after the last: no one-sample step above 1.5
    // times the tone's own, no silent run longer than allowedSilenceMs. A step or a gap is described.
    static QString judge(const SinkMonitor& monitor, double aheadSeconds,
                         const std::vector<SteadyClock::time_point>& called, double allowedSilenceMs)
    {
        const int rate = SinkMonitor::kRate;
        const auto ahead = std::chrono::microseconds(qint64(aheadSeconds * 1e6));
        const int first = monitor.frameAt(called.front() - ahead);
        const int last = monitor.frameAt(called.back() - ahead);
        const int from = first - rate / 5, to = last + rate;
        if (from < rate / 2 || to + rate / 4 > monitor.frames())
            return QStringLiteral("the seeks at frames %1-%2 of %3").arg(first).arg(last).arg(monitor.frames());
        const SinkMonitor::Continuity heard = monitor.continuity(from, to, 0.001);
        if (heard.longestGapMs() > allowedSilenceMs)
            return QStringLiteral("silence over %1 ms around the seeks: %2").arg(allowedSilenceMs).arg(heard.text());
        for (int ch = 0; ch < 2; ++ch) {
            int at = 0;
            const double own = monitor.largestStep(ch, from - rate / 2, from, &at);
            const double step = monitor.largestStep(ch, from, to, &at);
            if (step > 1.5 * own)
                return QStringLiteral("channel %1: a step of %2 at %3 s from the first seek (the tone's own %4)")
                    .arg(ch)
                    .arg(step, 0, 'f', 4)
                    .arg(double(at - first) / rate, 0, 'f', 3)
                    .arg(own, 0, 'f', 4);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        QVERIFY(dir.isValid());
        tone = dir.filePath(QStringLiteral("tone.wav"));
        QVERIFY(SinkMonitor::writeFloatWav(
            tone, 8.0, [](double t) { return float(kAmplitude * std::sin(2.0 * M_PI * 44100.0 * t / kPeriod)); }));
        output = new cWavOutput;
    }
    void cleanupTestCase()
    {
        OutputQueue::setJumpWriteHoldMs(0);
        delete output;
    }
    void cleanup() { OutputQueue::setJumpWriteHoldMs(0); }

    // The new sound's first write held back after the cut, as a busy machine holds the player thread: what
    // the server held before its fade-in (the old sound's fade-out, then silence) plays as it was, and the
    // new sound rises from where the sink plays. No step, and on a sink that never rewinds (whose monitor
    // gives what is heard) no silence beyond what the hold leaves; a rewinding sink's monitor may hide the
    // first milliseconds of a sound the sink mixes again, so there only the steps are judged.
    void aLateStartKeepsWhatTheServerHolds_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("noRewinds");
        QTest::addColumn<int>("holdMs");
        for (bool noRewinds : {true, false})
            for (int hold : {0, 35, 45, 55, 80, 160})
                QTest::addRow("float32le%s, held %d ms", noRewinds ? ", no rewinds" : "", hold)
                    << QStringLiteral("float32le") << noRewinds << hold;
        for (int hold : {45, 160})
            QTest::addRow("s16le, no rewinds, held %d ms", hold) << QStringLiteral("s16le") << true << hold;
    }
    void aLateStartKeepsWhatTheServerHolds()
    {
        QFETCH(QString, format);
        QFETCH(bool, noRewinds);
        QFETCH(int, holdMs);
        if (!noRewinds && holdMs > 0)
            QSKIP("a held write lands in what the sink has mixed: a rewinding sink mixes it again after its "
                  "monitor gave out the first mix, so the monitor shows a step that is never heard");
        SinkMonitor::OwnSink sink(SinkMonitor::OwnSink::Options{format, noRewinds});
        QVERIFY2(sink.ok(), qPrintable(sink.errorText()));
        OutputQueue::setJumpWriteHoldMs(holdMs);
        std::vector<SteadyClock::time_point> called;
        bool sought = false;
        SinkMonitor monitor(sink.monitor());
        double ahead = 0;
        QVERIFY(playAndSeek(
            &monitor, sink.name(),
            [&](CAudioPlay* p) {
                called.push_back(SteadyClock::now());
                sought = p->seekTo(5.0);
            },
            &ahead));
        QVERIFY(sought);
        // The hold is the player thread held back: where a busy machine held it longer than asked, the
        // silence it leaves is that long.
        const double held = holdMs > 0 ? std::max(double(holdMs), OutputQueue::lastJumpWriteMs()) : 0.0;
        const QString fault = judge(monitor, ahead, called, noRewinds ? held + 20.0 : 1000.0);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 (the new sound written %2 ms after the cut)")
                                                 .arg(fault)
                                                 .arg(OutputQueue::lastJumpWriteMs(), 0, 'f', 1)));
    }

    // The position slider dragged from 30 % to 60 % of the file in half a second: ten seeks 50 ms apart,
    // each a cut and a start, on a sink that rewinds and on one that does not.
    void aDragReachesTheSinkAsRamps_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("noRewinds");
        QTest::newRow("float32le, no rewinds") << QStringLiteral("float32le") << true;
        QTest::newRow("float32le") << QStringLiteral("float32le") << false;
        QTest::newRow("s16le, no rewinds") << QStringLiteral("s16le") << true;
    }
    void aDragReachesTheSinkAsRamps()
    {
        QFETCH(QString, format);
        QFETCH(bool, noRewinds);
        SinkMonitor::OwnSink sink(SinkMonitor::OwnSink::Options{format, noRewinds});
        QVERIFY2(sink.ok(), qPrintable(sink.errorText()));
        std::vector<SteadyClock::time_point> called;
        int sought = 0;
        SinkMonitor monitor(sink.monitor());
        double ahead = 0;
        QVERIFY(playAndSeek(
            &monitor, sink.name(),
            [&](CAudioPlay* p) {
                for (int i = 0; i < 10; ++i) {
                    if (i > 0)
                        QTest::qWait(50); // the pace of a drag; the window's events go on meanwhile
                    called.push_back(SteadyClock::now());
                    sought += p->seekTo(8.0 * (0.3 + 0.3 * i / 9.0)) ? 1 : 0;
                }
            },
            &ahead));
        QCOMPARE(sought, 10);
        // A drag may leave a silence between its jumps; it must never step.
        const QString fault = judge(monitor, ahead, called, 1000.0);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

HALVANA_TEST_MAIN_CORE(tst_seekramps)
#include "tst_seekramps.moc"
