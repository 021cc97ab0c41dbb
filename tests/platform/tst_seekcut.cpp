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
    // A seek cuts what the server holds where the sink cannot have mixed yet by the time the new sound
    // reaches the server, which on a busy machine comes as slow as the cut's question was answered (the
    // player's turn, then the writes' way: twice the question's time); on an idle one within 35 ms. Where
    // it cuts is heard next, so it lies no further than needed: the seek is heard soon. A stream that plays
    // nothing yet (corked) is cut where the server's read stands: nothing of it is mixed past that.
    void theCutLiesPastWhatTheSinkMixes_data()
    {
        QTest::addColumn<double>("readMs");
        QTest::addColumn<double>("sinkMs");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("ageMs");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<double>("aheadMs");
        QTest::addColumn<double>("tookMs"); // the cut's question
        for (double took : {1.0, 30.0, 50.0, 75.0, 200.0})
            QTest::addRow("playing, answered in %g ms", took) << 1000.0 << 50.0 << true << 0.0 << true << 50.0 << took;
        QTest::newRow("playing, answer 20 ms old") << 1000.0 << 50.0 << true << 20.0 << true << 50.0 << 1.0;
        QTest::newRow("mixing ahead more than the sink holds now")
            << 1000.0 << 10.0 << true << 0.0 << true << 100.0 << 1.0;
        QTest::newRow("the sink stands still: the answer's age moves nothing")
            << 1000.0 << 50.0 << false << 20.0 << true << 50.0 << 1.0;
        QTest::newRow("the sink read further than it mixes ahead")
            << 1000.0 << 200.0 << true << 0.0 << true << 0.0 << 1.0;
        QTest::newRow("corked: where the read stands") << 1000.0 << 300.0 << false << 0.0 << false << 300.0 << 1.0;
    }
    void theCutLiesPastWhatTheSinkMixes()
    {
        QFETCH(double, readMs);
        QFETCH(double, sinkMs);
        QFETCH(bool, playing);
        QFETCH(double, ageMs);
        QFETCH(bool, plays);
        QFETCH(double, aheadMs);
        QFETCH(double, tookMs);
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        cut.answered(uint64_t(tookMs * kMs));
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
        const double atMs = double(at) * 1000.0 / kBytesPerSecond;
        QVERIFY2(at >= bytesOf(readMs), qPrintable(QStringLiteral("cut at %1 ms").arg(atMs)));
        if (!plays) {
            QCOMPARE(at, bytesOf(readMs));
            return;
        }
        // Heard now (a sink that plays moves on by the answer's age), and mixed now: what it mixes
        // ahead of that, and at least what it has read.
        const double heardMs = readMs - sinkMs + (playing ? ageMs : 0.0);
        const double aheadOfHeardMs = heardMs + aheadMs;
        const double mixedMs = std::max(aheadOfHeardMs, readMs);
        const QString where = QStringLiteral("cut %1 ms past what the sink mixed").arg(atMs - mixedMs);
        QVERIFY2(atMs >= aheadOfHeardMs + 35.0 - 0.05, qPrintable(where));
        // Up to the margin's bound of 150 ms.
        if (2 * tookMs <= 150.0)
            QVERIFY2(atMs >= aheadOfHeardMs + 2 * tookMs - 0.05, qPrintable(where));
        // Heard soon, however slow the server.
        QVERIFY2(atMs <= mixedMs + std::max(2 * tookMs, 35.0) + 10.0, qPrintable(where));
        QVERIFY2(atMs <= mixedMs + 160.0, qPrintable(where));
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
        QTest::addColumn<double>("tookMs");    // the cut's question
        QTest::newRow("in the fade-out's first frames") << 10 << 4096 << 1.0;
        QTest::newRow("mid fade-out") << 110 << 4096 << 1.0;
        QTest::newRow("at the fade-out's end") << 220 << 4096 << 1.0;
        QTest::newRow("in the silence after it") << 1500 << 4096 << 1.0;
        QTest::newRow("mid fade-out, written in pieces of 37 frames") << 110 << 37 << 1.0;
        QTest::newRow("in the silence, written in pieces of 100 frames") << 1500 << 100 << 1.0;
        QTest::newRow("in the fade-out's first frames, the question took 80 ms") << 10 << 4096 << 80.0;
        QTest::newRow("in the fade-out's first frames, the question took 400 ms") << 10 << 4096 << 400.0;
    }
    void aLateStartKeepsWhatTheServerHolds()
    {
        QFETCH(int, fadeInFrames);
        QFETCH(int, pieceFrames);
        QFETCH(double, tookMs);
        SeekCut cut(kBytesPerSecond, kFrame, 2, kFade);
        const uint64_t cutAt = 100000 * kFrame;
        const uint64_t cutFrame = cutAt / kFrame;
        // The old sound from the cut on, and what the server holds there after the cut: its fade-out.
        std::vector<float> tail;
        for (uint64_t n = cutFrame; n < cutFrame + kFade; ++n)
            tail.insert(tail.end(), 2, tone(n));
        const size_t held = 8192;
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
        cut.answered(uint64_t(tookMs * kMs));
        const uint64_t fadeIn = cut.placeStart(&t, s, cutAt);
        QVERIFY(!cut.awaitsFirstWrite());
        // The fade-in lies past what the sink will have mixed when the late write arrives, which comes
        // as slow as the question was answered, and at least 30 ms (a write late once is as late
        // again); up to the margin's bound of 150 ms. The silence it adds to the write's lateness
        // stays short: at most 50 ms past that.
        const double pastMixedMs = double(int64_t(fadeIn) - t.readIndex) * 1000.0 / kBytesPerSecond;
        QCOMPARE(fadeIn % kFrame, uint64_t(0));
        QVERIFY2(pastMixedMs >= std::min(std::max(tookMs, 30.0), 150.0), qPrintable(QString::number(pastMixedMs)));
        QVERIFY2(pastMixedMs <= std::min(tookMs, 150.0) + 50.0, qPrintable(QString::number(pastMixedMs)));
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
