#include "platform/MixedAhead.h"
#include "platform/SeekCut.h"
#include "support/TestMain.h"

#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// A float32 stereo stream at 44100 Hz.
constexpr double kBytesPerSecond = 352800.0;
constexpr uint32_t kFrame = 8;
constexpr uint32_t kFade = 220; // 5 ms
constexpr uint64_t kMs = 1000;  // microseconds

uint64_t bytesOf(double ms)
{
    return uint64_t(ms * kBytesPerSecond / 1000.0) / kFrame * kFrame;
}

// A tone of 44100/128 Hz at half scale, frame n (both channels).
float tone(uint64_t n, double phase = 0.0)
{
    return float(0.5 * std::sin(2.0 * M_PI * double(n) / 128.0 + phase));
}
} // namespace

// Where a seek cuts the stream and how its new sound starts, as arithmetic on stream positions.
class tst_seekcut : public QObject
{
    Q_OBJECT
private slots:
    // The cut lies past what the sink may have mixed: what is heard (the read index less the sink's
    // latency, carried on by the answer's age while it plays), plus what it mixes ahead, plus the margin;
    // never before what it has read; all of it (from what it has read) while the stream does not play.
    void theCutLiesPastWhatTheSinkMixed_data()
    {
        QTest::addColumn<double>("readMs");
        QTest::addColumn<double>("sinkMs");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("ageMs");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<double>("aheadMs");
        QTest::addColumn<double>("cutMs"); // expected, within a frame
        QTest::newRow("playing, fresh") << 1000.0 << 50.0 << true << 0.0 << true << 50.0 << 1040.0;
        QTest::newRow("playing, answer 20 ms old") << 1000.0 << 50.0 << true << 20.0 << true << 50.0 << 1060.0;
        QTest::newRow("mixing ahead more than the sink holds now")
            << 1000.0 << 10.0 << true << 0.0 << true << 100.0 << 1130.0;
        QTest::newRow("not playing: the age does not count")
            << 1000.0 << 50.0 << false << 20.0 << true << 50.0 << 1040.0;
        QTest::newRow("corked: what it has read") << 1000.0 << 300.0 << false << 0.0 << false << 300.0 << 1000.0;
        QTest::newRow("never before what it has read") << 1000.0 << 200.0 << true << 0.0 << true << 0.0 << 1000.0;
    }
    void theCutLiesPastWhatTheSinkMixed()
    {
        QFETCH(double, readMs);
        QFETCH(double, sinkMs);
        QFETCH(bool, playing);
        QFETCH(double, ageMs);
        QFETCH(bool, plays);
        QFETCH(double, aheadMs);
        QFETCH(double, cutMs);
        const SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        SeekCut::Timing t;
        t.readIndex = int64_t(bytesOf(readMs));
        t.sinkUsec = uint64_t(sinkMs * kMs);
        t.playing = playing;
        t.ageUsec = uint64_t(ageMs * kMs);
        SeekCut::Stream s;
        s.readIndex = bytesOf(readMs);
        s.plays = plays;
        s.mixedAheadUsec = uint64_t(aheadMs * kMs);
        const uint64_t at = cut.cutPoint(t, s);
        QCOMPARE(at % kFrame, uint64_t(0));
        QVERIFY2(std::llabs(int64_t(at) - int64_t(bytesOf(cutMs))) <= int64_t(kFrame),
                 qPrintable(QStringLiteral("cut at %1 ms").arg(double(at) * 1000.0 / kBytesPerSecond)));
    }

    // A slow answer to the cut's question widens both margins (twice it for the cut, once for a late start),
    // up to 150 ms.
    void theMarginsFollowTheAnswerTime_data()
    {
        QTest::addColumn<double>("tookMs");
        QTest::addColumn<double>("cutMs");
        QTest::addColumn<double>("lateMs");
        QTest::newRow("quick") << 1.0 << 40.0 << 35.0;
        QTest::newRow("30 ms") << 30.0 << 60.0 << 35.0;
        QTest::newRow("50 ms") << 50.0 << 100.0 << 50.0;
        QTest::newRow("100 ms") << 100.0 << 150.0 << 100.0;
        QTest::newRow("200 ms") << 200.0 << 150.0 << 150.0;
    }
    void theMarginsFollowTheAnswerTime()
    {
        QFETCH(double, tookMs);
        QFETCH(double, cutMs);
        QFETCH(double, lateMs);
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        cut.answered(uint64_t(tookMs * kMs));
        QCOMPARE(cut.cutMarginUsec(), uint64_t(cutMs * kMs));
        QCOMPARE(cut.lateMarginUsec(), uint64_t(lateMs * kMs));
    }

    // The new sound's first write comes late: the sink has mixed (and a sink that cannot rewind has played)
    // what the server held from the cut up to some point, and the write replaces the rest. Whatever that
    // point, up to the fade-in, what is heard goes on without a step: the old sound's fade-out, silence,
    // then the new sound rising. Rows: how late the write is, in frames past the cut where the fade-in lies;
    // the write in one piece or in small ones.
    void aLateStartKeepsWhatTheServerHolds_data()
    {
        QTest::addColumn<int>("fadeInFrames"); // past the cut
        QTest::addColumn<int>("pieceFrames");  // of each write
        QTest::newRow("in the fade-out's first frames") << 10 << 4096;
        QTest::newRow("mid fade-out") << 110 << 4096;
        QTest::newRow("at the fade-out's end") << 220 << 4096;
        QTest::newRow("in the silence after it") << 1500 << 4096;
        QTest::newRow("mid fade-out, written in pieces of 37 frames") << 110 << 37;
        QTest::newRow("in the silence, written in pieces of 100 frames") << 1500 << 100;
    }
    void aLateStartKeepsWhatTheServerHolds()
    {
        QFETCH(int, fadeInFrames);
        QFETCH(int, pieceFrames);
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        const uint64_t cutAt = 100000 * kFrame;
        const uint64_t cutFrame = cutAt / kFrame;
        // The old sound from the cut on, and what the server holds there after the cut: its fade-out.
        std::vector<float> tail;
        for (uint64_t n = cutFrame; n < cutFrame + kFade; ++n)
            tail.insert(tail.end(), 2, tone(n));
        const size_t held = 4096;
        const std::vector<float> ending = cut.ending(tail, held, kFade);
        QCOMPARE(ending.size(), held * 2);
        cut.cutWritten(cutAt, ending, kFade);
        QVERIFY(cut.awaitsFirstWrite());
        // The timing that makes the sink's next safe frame fadeInFrames past the cut.
        SeekCut::Timing t;
        t.readIndex = int64_t(cutAt + uint64_t(fadeInFrames) * kFrame);
        t.sinkUsec = 0;
        SeekCut::Stream s;
        s.readIndex = uint64_t(t.readIndex);
        s.plays = true;
        s.mixedAheadUsec = 0;
        cut.answered(0); // the late margin at its least
        const uint64_t fadeIn = cut.placeStart(&t, s, cutAt);
        QVERIFY(!cut.awaitsFirstWrite());
        // The margin in whole frames, rounded up: the first frame the sink cannot have mixed.
        const uint64_t marginBytes =
            (uint64_t(double(SeekCut::kLateMarginUsec) * kBytesPerSecond / 1e6) + kFrame - 1) / kFrame * kFrame;
        QCOMPARE(fadeIn, cutAt + uint64_t(fadeInFrames) * kFrame + marginBytes);
        // The new sound as the player enqueues it: its own (a tone of another phase) with the old sound's
        // fade-out mixed in.
        const size_t frames = 8192;
        std::vector<float> written;
        for (size_t f = 0; f < frames; ++f) {
            const float old = f < kFade ? tail[2 * f] * SeekCut::fadeOutWeight(uint32_t(f), kFade) : 0.0f;
            written.insert(written.end(), 2, tone(f, 1.0) + old);
        }
        const std::vector<float> enqueued = written;
        for (size_t at = 0; at < frames; at += size_t(pieceFrames))
            cut.shape(written.data() + 2 * at, std::min(size_t(pieceFrames), frames - at), cutAt + at * kFrame);
        QCOMPARE(cut.fadeInAt(), uint64_t(0)); // done once the fade-in is past
        const size_t rise = size_t((fadeIn - cutAt) / kFrame);
        double ownStep = 0;
        for (uint64_t n = 0; n < 512; ++n)
            ownStep = std::max(ownStep, double(std::fabs(tone(n + 1) - tone(n))));
        // Heard: the old sound before the cut, what the server held up to `mixed`, the shaped write from there.
        for (size_t mixed = 0; mixed <= rise; mixed += 1) {
            double worst = 0;
            size_t where = 0;
            float previous = tone(cutFrame - 1);
            for (size_t f = 0; f < frames; ++f) {
                const float v = f < mixed ? ending[2 * f] : written[2 * f];
                if (std::fabs(v - previous) > worst) {
                    worst = std::fabs(v - previous);
                    where = f;
                }
                previous = v;
            }
            QVERIFY2(worst <= 1.5 * ownStep, qPrintable(QStringLiteral("mixed to %1 frames past the cut: a step of %2 "
                                                                       "at frame %3 (the tone's own %4)")
                                                            .arg(mixed)
                                                            .arg(worst)
                                                            .arg(where)
                                                            .arg(ownStep)));
        }
        // Past the fade-in the new sound is as enqueued.
        for (size_t f = rise + kFade; f < frames; ++f)
            QCOMPARE(written[2 * f], enqueued[2 * f]);
    }

    // A first write in time (the sink cannot have mixed past the cut) is written as enqueued.
    void aTimelyStartIsLeftAlone()
    {
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        const uint64_t cutAt = bytesOf(1100.0);
        cut.cutWritten(cutAt, std::vector<float>(2 * 4096, 0.25f), kFade);
        SeekCut::Timing t;
        t.readIndex = int64_t(bytesOf(1000.0));
        t.sinkUsec = 50 * kMs;
        t.playing = true;
        SeekCut::Stream s;
        s.readIndex = uint64_t(t.readIndex);
        s.plays = true;
        s.mixedAheadUsec = 50 * kMs;
        QCOMPARE(cut.placeStart(&t, s, cutAt), uint64_t(0));
        std::vector<float> frames(2 * 512, 0.5f);
        cut.shape(frames.data(), 512, cutAt);
        QVERIFY(std::all_of(frames.begin(), frames.end(), [](float v) { return v == 0.5f; }));
    }

    // How far the sink mixes ahead follows the sink: the most of the last two seconds of answers while the
    // stream plays. An early long latency (a sink freshly loaded or resumed, before the stream plays or
    // just as it starts) does not stay; a block that the sink mixes at once is kept while it recurs. The
    // cut that follows lies within the half second the server holds, so a seek still cuts.
    void theMixedAheadFollowsTheSink_data()
    {
        QTest::addColumn<QVector<double>>("answers"); // when (ms), mixed ahead (ms), playing (1/0): triples
        QTest::addColumn<double>("atMs");
        QTest::addColumn<double>("expectedMs");
        QTest::newRow("none") << QVector<double>{} << 0.0 << 0.0;
        QTest::newRow("an early long latency before the stream plays")
            << QVector<double>{0, 1300, 0, 100, 1240, 0, 600, 40, 1, 800, 90, 1} << 900.0 << 90.0;
        QTest::newRow("an early long latency as the stream starts, then the sink's own")
            << QVector<double>{0, 1400, 1, 500, 90, 1, 1000, 20, 1, 1500, 80, 1, 2000, 60, 1, 2500, 90, 1} << 2600.0
            << 90.0;
        QTest::newRow("a block mixed at once: its top is kept")
            << QVector<double>{0, 100, 1, 200, 10, 1, 400, 60, 1, 600, 30, 1, 800, 5, 1} << 900.0 << 100.0;
        QTest::newRow("only answers while corked: the latest")
            << QVector<double>{0, 1300, 0, 300, 200, 0} << 400.0 << 200.0;
        QTest::newRow("all answers older than two seconds: the latest")
            << QVector<double>{0, 300, 1, 100, 50, 1} << 5000.0 << 50.0;
    }
    void theMixedAheadFollowsTheSink()
    {
        QFETCH(QVector<double>, answers);
        QFETCH(double, atMs);
        QFETCH(double, expectedMs);
        MixedAhead ahead;
        for (int i = 0; i + 2 < answers.size(); i += 3)
            ahead.note(uint64_t(answers[i] * kMs), uint64_t(answers[i + 1] * kMs), answers[i + 2] != 0);
        QCOMPARE(ahead.usec(uint64_t(atMs * kMs)), uint64_t(expectedMs * kMs));
        // A cut then, with the sink 50 ms behind its read index and half a second held by the server.
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        SeekCut::Timing t;
        t.readIndex = int64_t(bytesOf(atMs));
        t.sinkUsec = 50 * kMs;
        t.playing = true;
        SeekCut::Stream s;
        s.readIndex = uint64_t(t.readIndex);
        s.plays = true;
        s.mixedAheadUsec = ahead.usec(uint64_t(atMs * kMs));
        QVERIFY(cut.cutPoint(t, s) < bytesOf(atMs + 500.0));
    }
};

HALVANA_TEST_MAIN_CORE(tst_seekcut)
#include "tst_seekcut.moc"
