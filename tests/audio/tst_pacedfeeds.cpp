// The sound output fed the way a radio stream feeds it, heard through the monitor of a sound server
// of this test's own: a paced stream's small pieces, whole passes, a backlog, a feeder that stalls and a
// server that stands still must all play without a dropout, and a file or an episode must end whole.
#include "BareStreamer.h"
#include "audio/CAudioPlay.h"
#include "audio/MAC_Streamer.h"
#include "audio/cWavOutput.h"
#include "support/OwnSoundServer.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <pulse/pulseaudio.h>

namespace {
StreamFormat mp3Format()
{
    StreamFormat f;
    f.sampleRate = 44100;
    f.formatId = kFormatMPEGLayer3;
    f.framesPerPacket = 1152;
    f.channelsPerFrame = 2;
    return f;
}

// How the pieces come: at the pace of the sound they carry (each when its last sample is due),
// after an optional backlog that is there at once, with one stall of the feeder.
struct Feed
{
    QVector<int> pieceFrames; // repeated
    int seconds = 6;
    int backlogMs = 0;
    int feederStallAtMs = -1;
    int serverFreezeAtMs = -1;
};

constexpr int kRate = 44100;
constexpr int kStallMs = 150;
constexpr float kAmplitude = 0.25f;
constexpr double kEndHz = 880.0; // the last kEndSeconds of what is played
constexpr double kEndSeconds = 0.2;

// A plain client of the sound server, connected with its stream made before it is timed: what the
// bed itself takes from a first write to the sound at the sink, without a process or a stream to
// start. Its buffer asks what the player's asks; it starts on its first write.
class ConnectedClient
{
public:
    ConnectedClient()
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
            return;
        pa_threaded_mainloop_lock(m_loop);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "reference client");
        if (m_context) {
            pa_context_set_state_callback(m_context, signal, m_loop);
            if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
                && waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
                             [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }))
                makeStream();
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~ConnectedClient()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
    ConnectedClient(const ConnectedClient&) = delete;
    ConnectedClient& operator=(const ConnectedClient&) = delete;

    bool ready() const { return m_ready; }
    // Writes half a second of a 440 Hz sine in one piece; false when the server did not take it.
    bool writeSine()
    {
        std::vector<float> s(size_t(2 * kRate / 2));
        for (size_t i = 0; i < s.size() / 2; ++i)
            s[2 * i] = s[2 * i + 1] = kAmplitude * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
        pa_threaded_mainloop_lock(m_loop);
        const bool ok =
            m_ready && pa_stream_write(m_stream, s.data(), s.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) == 0;
        pa_threaded_mainloop_unlock(m_loop);
        return ok;
    }

private:
    static void signal(pa_context*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    static void streamSignal(pa_stream*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    // With the lock held: waits for done() until failed() (every change of state wakes it).
    template <class Done, class Failed>
    bool waitUntil(Done done, Failed failed)
    {
        while (!done()) {
            if (failed())
                return false;
            pa_threaded_mainloop_wait(m_loop);
        }
        return true;
    }
    void makeStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), 2};
        m_stream = pa_stream_new(m_context, "reference client", &spec, nullptr);
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, streamSignal, m_loop);
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(500 * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec)); // the first write starts it
        attr.minreq = uint32_t(pa_usec_to_bytes(150 * PA_USEC_PER_MSEC, &spec));
        attr.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return;
        m_ready = waitUntil([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                            [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); });
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_ready = false;
};
} // namespace
Q_DECLARE_METATYPE(Feed)

class tst_pacedfeeds : public QObject
{
    Q_OBJECT
    OwnSoundServer server;
    std::unique_ptr<TestServer> streams;

    // Waits for what the recorder still has on its way (its latency), then ends the recording.
    static void stopAfterTail(SinkMonitor* monitor)
    {
        QTest::qWait(SinkMonitor::kLatencyMs + 1500);
        monitor->stop();
    }

    // The heard tone from its first to its last sound is continuous, and its end (the last 0.2 s, at
    // 880 Hz) was heard whole. (The start is not measured: the server's monitor misses the first tens
    // of ms of any new stream, a reference player's too.) With recoverySeconds, gaps may occur within
    // that time of the first one, and none after.
    static QString heardWhole(const SinkMonitor& monitor, double recoverySeconds = 0.0)
    {
        const int first = monitor.firstSoundFrame();
        const int last = monitor.lastSoundFrame();
        if (first < 0)
            return QStringLiteral("nothing was heard");
        SinkMonitor::Continuity c = monitor.continuity(first, last + 1);
        const QString heard = c.text();
        const double end = monitor.toneSeconds(0, kEndHz, last - kRate / 2, last + 1);
        qInfo("%s; the last %.0f ms at %.0f Hz heard for %.0f ms", qPrintable(heard), 1000 * kEndSeconds, kEndHz,
              1000 * end);
        QStringList problems;
        if (recoverySeconds > 0 && !c.gapMs.isEmpty()) {
            // Recovered: gaps only within that time of the first, continuous after it.
            const int after = std::min(last, int((c.gapStarts.first() + recoverySeconds) * kRate));
            const SinkMonitor::Continuity rest = monitor.continuity(after, last + 1);
            if (rest.windows > 0 && !rest.problem().isEmpty())
                problems << QStringLiteral("not recovered %1 s after the first gap: %2; in all: %3")
                                .arg(recoverySeconds)
                                .arg(rest.text(), heard);
        } else if (!c.problem().isEmpty()) {
            problems << c.problem();
        }
        if (end < kEndSeconds - 0.01)
            problems << QStringLiteral("the end was cut: %1 ms of its last %2 ms heard")
                            .arg(1000 * end, 0, 'f', 0)
                            .arg(1000 * kEndSeconds, 0, 'f', 0);
        problems.removeDuplicates();
        return problems.join(QStringLiteral("; "));
    }

    // The bed's own pace right now: from the first write of a plain client of the same server,
    // connected beforehand, to its first sound at the sink, timed as a command to the player is (the
    // sink mixes ahead, so a quick start may land a little before its command). On a busy machine
    // any stream starts late, the player's and this one's alike. NaN when nothing was heard.
    static double plainClientStart()
    {
        ConnectedClient client;
        if (!client.ready())
            return std::nan("");
        SinkMonitor monitor;
        if (!monitor.start())
            return std::nan("");
        QTest::qWait(SinkMonitor::kLatencyMs + 250);
        const double command = SinkMonitor::now();
        if (!client.writeSine())
            return std::nan("");
        QTest::qWait(1000);
        stopAfterTail(&monitor);
        const int first = monitor.firstSoundFrame();
        return first < 0 ? std::nan("") : monitor.clockSecondsOf(first) - command;
    }

    // The file case of aStalledOutputIsOpenedAnew: the server stops for good.
    void nothingIsTaken()
    {
        cWavOutput output;
        QSignalSpy errors(&output, &cOutputDevice::Error);
        CAudioPlay player;
        player.Init();
        int ends = 0;
        connect(&player, &CAudioPlay::endOfFile, this, [&] { ++ends; });
        QByteArray path = QFile::encodeName(TestEnv::fixture(QStringLiteral("stream_10s_128k.mp3")));
        QVERIFY(player.PlayFile(path.data()));
        player.SetOutputDevice(&output);
        QVERIFY(player.Start(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(output.heardPosition() > 1.5, 10000);
        const double heard = output.heardPosition();
        QVERIFY(server.pause());
        struct Resume
        {
            OwnSoundServer* s;
            ~Resume() { s->resume(); }
        } resume{&server};
        // The wait for a buffer, then the new queue's wait for the server's answers.
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 2 * cWavOutput::kBufferTimeoutMs + 20000);
        QCOMPARE(errors.first().first().toInt(), cWavOutput::kOutputStalled);
        // Past where the file, played on unheard, would have ended.
        QTest::qWait(10000);
        QCOMPARE(ends, 0);
        QCOMPARE(errors.count(), 1);
        const double kept = output.Silence();
        player.Stop();
        player.RemoveOutputDevice(&output);
        qInfo("heard %.2f s when the server stopped, kept %.2f s", heard, kept);
        QVERIFY2(kept >= heard - 0.5 && kept <= heard + 1.0, qPrintable(QString::number(kept)));
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PULSEAUDIO_PROGRAM();
        // A server of its own: one case stops it for a moment. Only this test's recordings listen,
        // at their own latency.
        QVERIFY(server.start(false));
        streams = std::make_unique<TestServer>(QStringLiteral("stream_server.py"));
        QVERIFY2(streams->start(), qPrintable(streams->errorText()));
    }

    void pacedFeedsPlayWithoutDropouts_data()
    {
        QTest::addColumn<Feed>("feed");
        // A 128 kbit/s MP3 stream read 1024 bytes at a time: two or three frames of 1152 samples.
        const QVector<int> reads{2304, 3456, 2304, 2304, 3456};
        Feed f;
        f.pieceFrames = reads;
        QTest::newRow("small pieces at the stream's pace") << f;
        Feed whole;
        whole.pieceFrames = {8192};
        QTest::newRow("whole passes") << whole;
        Feed backlog = f;
        backlog.backlogMs = 1500;
        QTest::newRow("a backlog, then paced") << backlog;
        // A station that sends a burst on connect (Icecast's default: 64 KB, 4 s at 128 kbit/s).
        Feed burst4 = f;
        burst4.backlogMs = 4000;
        burst4.seconds = 8;
        QTest::newRow("a 4 s burst, then paced") << burst4;
        Feed burst1 = f;
        burst1.backlogMs = 1000;
        QTest::newRow("a 1 s burst, then paced") << burst1;
        Feed stall = f;
        stall.feederStallAtMs = 2500;
        QTest::newRow("the feeder stalls 150 ms once") << stall;
        Feed frozen = f;
        frozen.serverFreezeAtMs = 2500;
        QTest::newRow("the sound server stands still 150 ms once") << frozen;
    }
    void pacedFeedsPlayWithoutDropouts()
    {
        QFETCH(Feed, feed);
        CAudioPlay player;
        BareStreamer source(&player);
        source.streamFormat[0] = mp3Format();
        source.InitOutputDecoder();
        QCOMPARE(source.bufferBytes[1], 65536u);
        cWavOutput output;
        player.SetOutputDevice(&output);

        SinkMonitor monitor;
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        std::atomic<bool> done{false};
        std::atomic<qint64> fedFrames{0};
        std::atomic<qint64> firstPieceMs{-1};
        QElapsedTimer clock;
        clock.start();
        std::thread feeder([&] {
            using namespace std::chrono;
            const auto start = steady_clock::now();
            const qint64 total = qint64(feed.seconds) * kRate;
            const qint64 backlog = qint64(feed.backlogMs) * kRate / 1000;
            std::vector<float> piece;
            qint64 at = 0;
            bool stalled = false;
            for (int i = 0; at < total; ++i) {
                const int n = int(std::min<qint64>(feed.pieceFrames[i % feed.pieceFrames.size()], total - at));
                const auto due = start + microseconds((at + n - backlog) * 1000000 / kRate);
                std::this_thread::sleep_until(due);
                if (!stalled && feed.feederStallAtMs >= 0
                    && steady_clock::now() - start >= milliseconds(feed.feederStallAtMs)) {
                    stalled = true;
                    std::this_thread::sleep_for(milliseconds(kStallMs)); // then it catches up
                }
                piece.resize(size_t(2 * n));
                for (int k = 0; k < n; ++k) {
                    const double hz = at + k >= total - qint64(kEndSeconds * kRate) ? kEndHz : 440.0;
                    const float v = kAmplitude * float(std::sin(2.0 * M_PI * hz * double(at + k) / kRate));
                    piece[size_t(2 * k)] = v;
                    piece[size_t(2 * k + 1)] = v;
                }
                if (at == 0)
                    firstPieceMs = clock.elapsed();
                source.AddDataStreamBuffer(reinterpret_cast<char*>(piece.data()), uint(n * 8), uint(n), nullptr, 1);
                at += n;
                fedFrames = at;
            }
            source.InitEOF(); // the end of the data: the last, partly filled buffer plays out too
            done = true;
        });
        bool froze = true;
        if (feed.serverFreezeAtMs >= 0) {
            froze = QTest::qWaitFor([&] { return clock.elapsed() >= feed.serverFreezeAtMs || done; }, 30000)
                    && server.freeze(kStallMs);
        }
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 60000);
        feeder.join();
        const int underflows = output.queue ? output.queue->underflowCount() : -1;
        stopAfterTail(&monitor);
        player.RemoveOutputDevice(&output);
        QVERIFY(froze);
        QVERIFY(ended);
        qInfo("the server found the stream empty %d times in %.1f s (once at the end)", underflows,
              double(fedFrames) / kRate);
        // For comparison only (the recording runs some way behind the clock): when sound began.
        qInfo("first sound %.3f s into the recording, the first piece came %.3f s after it began",
              monitor.firstSoundSeconds(), firstPieceMs / 1000.0);
        // After a stall the gaps end within 2 s and the lead comes back.
        const bool stall = feed.feederStallAtMs >= 0 || feed.serverFreezeAtMs >= 0;
        const QString problem = heardWhole(monitor, stall ? 2.0 : 0.0);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A sound server that takes nothing for longer than the output waits for a buffer. Stopped for
    // 11 s: the output is opened anew and the rest of the stream is heard to its end. Stopped for
    // good: nobody hears the file, which stops as a failure where it was heard; it is never played on
    // unheard to its end. Neither stays silent without a word.
    void aStalledOutputIsOpenedAnew_data()
    {
        QTest::addColumn<bool>("mended");
        QTest::newRow("a freeze that the reopen mends") << true;
        QTest::newRow("a server that takes nothing at all") << false;
    }
    void aStalledOutputIsOpenedAnew()
    {
        QFETCH(bool, mended);
        if (!mended) {
            nothingIsTaken();
            return;
        }
        CAudioPlay player;
        BareStreamer source(&player);
        source.streamFormat[0] = mp3Format();
        source.InitOutputDecoder();
        cWavOutput output;
        player.SetOutputDevice(&output);
        QSignalSpy errors(&output, &cOutputDevice::Error);
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        constexpr int kFreezeMs = cWavOutput::kBufferTimeoutMs + 1000;
        constexpr qint64 kTotal = 16 * qint64(kRate);
        std::atomic<bool> done{false};
        QElapsedTimer clock;
        clock.start();
        std::thread feeder([&] {
            using namespace std::chrono;
            const auto start = steady_clock::now();
            std::vector<float> piece;
            for (qint64 at = 0; at < kTotal;) {
                const int n = int(std::min<qint64>(2304, kTotal - at));
                std::this_thread::sleep_until(start + microseconds((at + n) * 1000000 / kRate));
                piece.resize(size_t(2 * n));
                for (int k = 0; k < n; ++k) {
                    const double hz = at + k >= kTotal - qint64(kEndSeconds * kRate) ? kEndHz : 440.0;
                    const float v = kAmplitude * float(std::sin(2.0 * M_PI * hz * double(at + k) / kRate));
                    piece[size_t(2 * k)] = v;
                    piece[size_t(2 * k + 1)] = v;
                }
                source.AddDataStreamBuffer(reinterpret_cast<char*>(piece.data()), uint(n * 8), uint(n), nullptr, 1);
                at += n;
            }
            source.InitEOF();
            done = true;
        });
        const bool froze = QTest::qWaitFor([&] { return clock.elapsed() >= 2000; }, 30000) && server.freeze(kFreezeMs);
        const bool ended = QTest::qWaitFor([&] { return done.load(); }, 90000);
        if (!ended)
            source.Stop(); // the feeder must end before it goes
        feeder.join();
        stopAfterTail(&monitor);
        player.RemoveOutputDevice(&output);
        QVERIFY(froze);
        QVERIFY(ended);
        QVERIFY2(errors.isEmpty(), "the output gave up although the server answered its new queue");
        const int last = monitor.lastSoundFrame();
        QVERIFY2(last >= 0, "nothing was heard");
        const double end = monitor.toneSeconds(0, kEndHz, last - kRate / 2, last + 1);
        QVERIFY2(end >= kEndSeconds - 0.01,
                 qPrintable(QStringLiteral("the end of the playback was not heard: %1 ms of its last %2 ms")
                                .arg(1000 * end, 0, 'f', 0)
                                .arg(1000 * kEndSeconds, 0, 'f', 0)));
        // What came after the new start is heard without a break: the last 2 s before the end.
        const SinkMonitor::Continuity tail = monitor.continuity(last - 2 * kRate, last + 1);
        QVERIFY2(tail.problem().isEmpty(), qPrintable(tail.text()));
    }

    // A file has its data: it sounds at once, from its start and where a pause left it (the player
    // bar's Play after a pause opens the file again and moves to the position). Timed from the
    // command to the first sound at the sink: within 0.3 s, or, where the bed itself takes longer
    // than that right before from a connected client's first write to its sound, no later than that.
    void aFileSoundsAtOnce_data()
    {
        QTest::addColumn<int>("resumeAt");
        QTest::newRow("the file from its start") << 0;
        QTest::newRow("Play after a pause, at 30 s") << 30;
    }
    void aFileSoundsAtOnce()
    {
        QFETCH(int, resumeAt);
        const double plain = plainClientStart();
        QVERIFY2(!std::isnan(plain), "the plain client was not heard");
        const QByteArray path = QFile::encodeName(TestEnv::fixture(QStringLiteral("sine440_60s.mp3")));
        cWavOutput output;
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        // The sink at rest with only the listener, as before a command.
        QTest::qWait(SinkMonitor::kLatencyMs + 250);
        CAudioPlay player;
        player.Init();
        const double command = SinkMonitor::now();
        QVERIFY(player.PlayFile(const_cast<char*>(path.constData())));
        player.SetOutputDevice(&output);
        QVERIFY(player.Start(0, 0));
        if (resumeAt > 0)
            QVERIFY(player.seek(resumeAt));
        QTest::qWait(1500);
        stopAfterTail(&monitor);
        player.Stop();
        player.Close();
        player.RemoveOutputDevice(&output);
        const int first = monitor.firstSoundFrame();
        QVERIFY2(first >= 0, "nothing was heard");
        const double after = monitor.clockSecondsOf(first) - command;
        qInfo("first sound %.3f s after the command; a connected client's %.3f s after its first write", after, plain);
        QVERIFY2(after <= std::max(0.3, plain),
                 qPrintable(QStringLiteral("first sound %1 s after the command (a connected client's: %2 s)")
                                .arg(after, 0, 'f', 3)
                                .arg(plain, 0, 'f', 3)));
    }

    // The real readers at the end of their data: a local file, and an episode served at its pace.
    void theEndIsHeard_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("local file") << "file";
        QTest::newRow("podcast episode over HTTP") << "http";
    }
    void theEndIsHeard()
    {
        QFETCH(QString, source);
        const QString fixture = QStringLiteral("tone_end880_128k_stereo.mp3"); // 4 s, the last 0.2 s at 880 Hz
        CAudioPlay player;
        player.Init();
        bool ended = false;
        connect(&player, &CAudioPlay::endOfFile, this, [&] { ended = true; });
        cWavOutput output;
        SinkMonitor monitor;
        QVERIFY2(monitor.start(), qPrintable(monitor.errorText()));
        if (source == "file") {
            QByteArray path = QFile::encodeName(TestEnv::fixture(fixture));
            QVERIFY(player.PlayFile(path.data()));
        } else {
            const QString url = streams->url(QStringLiteral("/stream/") + fixture + QStringLiteral("?loop=0"))
                                    .toString(QUrl::FullyEncoded);
            std::atomic<bool> opened{false};
            QThread* opening = QThread::create([&] { opened = player.Open(url); });
            opening->start();
            QVERIFY(QTest::qWaitFor([&] { return opening->isFinished(); }, 30000));
            delete opening;
            QVERIFY(opened);
        }
        player.SetOutputDevice(&output);
        QVERIFY(player.Start(0, 0));
        QVERIFY(QTest::qWaitFor([&] { return ended; }, 30000));
        stopAfterTail(&monitor);
        player.Stop();
        player.Close();
        player.RemoveOutputDevice(&output);
        const QString problem = heardWhole(monitor);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

HALVANA_TEST_MAIN_CORE(tst_pacedfeeds)
#include "tst_pacedfeeds.moc"
