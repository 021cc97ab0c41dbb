#include "platform/GainHistory.h"
#include "support/TestMain.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kRate = 44100.0;

// Stereo frames whose samples tell their own frame: frame f carries f + 1 on the left, -(f + 1) on
// the right, scaled far below full scale.
std::vector<float> framesFrom(uint64_t first, size_t count)
{
    std::vector<float> s(count * 2);
    for (size_t i = 0; i < count; ++i) {
        s[2 * i] = float(first + i + 1) * 1e-6f;
        s[2 * i + 1] = -float(first + i + 1) * 1e-6f;
    }
    return s;
}

// The gain frame i of `out` was written with, read back from a constant input of 0.5.
std::vector<float> gainsOf(const std::vector<float>& out)
{
    std::vector<float> g(out.size() / 2);
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = out[2 * i] / 0.5f;
    return g;
}

// Frames a gain curve takes to go from its first value to `to`, and its largest step between frames.
void rampOf(const std::vector<float>& g, float from, float to, size_t* frames, float* step)
{
    *frames = g.size();
    *step = std::fabs(g.front() - from);
    for (size_t i = 0; i < g.size(); ++i) {
        if (i > 0)
            *step = std::max(*step, std::fabs(g[i] - g[i - 1]));
        if (std::fabs(g[i] - to) < 1e-6f && *frames == g.size())
            *frames = i + 1;
    }
}
} // namespace

// The gain written to the sound server and the frames kept to write it again: arithmetic only.
class tst_gainhistory : public QObject
{
    Q_OBJECT
private slots:
    // A change of the volume from one write to the next, or written again from inside what is kept,
    // moves over 5 ms (221 frames at 44.1 kHz), in even steps, whatever its size: never a step.
    void aChangeIsARampOfFiveMilliseconds_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<float>("to");
        QTest::addColumn<bool>("rewritten");
        for (bool rewritten : {false, true}) {
            const char* how = rewritten ? "written again" : "next write";
            QTest::addRow("%s: 100 to 20", how) << 1.0f << 0.2f << rewritten;
            QTest::addRow("%s: 20 to 100", how) << 0.2f << 1.0f << rewritten;
            QTest::addRow("%s: mute", how) << 1.0f << 0.0f << rewritten;
            QTest::addRow("%s: unmute at 60", how) << 0.0f << 0.6f << rewritten;
            QTest::addRow("%s: a slider's step, 50 to 49", how) << 0.5f << 0.49f << rewritten;
        }
    }
    void aChangeIsARampOfFiveMilliseconds()
    {
        QFETCH(float, from);
        QFETCH(float, to);
        QFETCH(bool, rewritten);
        GainHistory h;
        h.setFormat(2, kRate);
        QCOMPARE(h.rampFrames(), 221u);
        const std::vector<float> half(2 * 4000, 0.5f);
        std::vector<float> out(half.size());
        h.write(half.data(), 1000, 5000, from, out.data()); // the gain at rest: the first write takes it at once
        QCOMPARE(out[0], 0.5f * from);
        std::vector<float> g;
        if (rewritten) {
            h.write(half.data(), 3000, 6000, from, out.data());
            std::vector<float> again;
            QCOMPARE(h.rewrite(6500, to, &again), size_t(2500));
            g = gainsOf(again);
        } else {
            h.write(half.data(), 3000, 6000, to, out.data());
            out.resize(2 * 3000);
            g = gainsOf(out);
        }
        size_t frames = 0;
        float step = 0;
        rampOf(g, from, to, &frames, &step);
        QCOMPARE(frames, size_t(h.rampFrames()));
        QVERIFY2(step <= std::fabs(to - from) / float(h.rampFrames()) * 1.1f, qPrintable(QString::number(step)));
        QCOMPARE(h.gainBefore(9000, -1.0f), to);
    }

    // The volume comes before the clip: a boosted sound the volume brings below full scale is whole.
    void theGainComesBeforeTheClip_data()
    {
        QTest::addColumn<float>("sample");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("heard");
        QTest::newRow("below full scale") << 0.5f << 1.0f << 0.5f;
        QTest::newRow("a boost at 100 clips") << 1.5f << 1.0f << 1.0f;
        QTest::newRow("a boost at 50 does not") << 1.5f << 0.5f << 0.75f;
        QTest::newRow("negative, clipped") << -2.0f << 1.0f << -1.0f;
    }
    void theGainComesBeforeTheClip()
    {
        QFETCH(float, sample);
        QFETCH(float, gain);
        QFETCH(float, heard);
        GainHistory h;
        h.setFormat(1, kRate);
        float out = 0;
        h.write(&sample, 1, 0, gain, &out);
        QCOMPARE(out, heard);
        // Written again, the sound kept is the one before the gain.
        std::vector<float> again;
        QCOMPARE(h.rewrite(0, gain, &again), size_t(1));
        QCOMPARE(again[0], heard);
    }

    // What is written again is the sound as enqueued, frame for frame, from where it starts to the
    // end of what was written, also after the ring it is kept in wrapped and grew; what the server
    // handed to its sink goes, and a rewrite from there starts where what is kept starts.
    void whatIsWrittenAgainIsWhatWasWritten_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<int>("pieceFrames");
        QTest::addColumn<int>("readLag"); // frames the server's read stands behind the last write
        QTest::addColumn<int>("fromLag"); // frames before the end a rewrite starts
        QTest::newRow("one piece") << 1 << 3000 << 3000 << 1000;
        QTest::newRow("a ring that wraps") << 40 << 1000 << 2500 << 2000;
        QTest::newRow("a ring that grows as it wraps") << 30 << 1500 << 12000 << 9000;
        QTest::newRow("from before what is kept") << 20 << 1000 << 2000 << 5000;
    }
    void whatIsWrittenAgainIsWhatWasWritten()
    {
        QFETCH(int, pieces);
        QFETCH(int, pieceFrames);
        QFETCH(int, readLag);
        QFETCH(int, fromLag);
        GainHistory h;
        h.setFormat(2, kRate);
        const uint64_t first = 123456;
        std::vector<float> out(size_t(pieceFrames) * 2);
        uint64_t at = first;
        for (int p = 0; p < pieces; ++p) {
            const std::vector<float> pre = framesFrom(at, size_t(pieceFrames));
            if (at - first > uint64_t(readLag))
                h.forgetBefore(at - uint64_t(readLag));
            h.write(pre.data(), size_t(pieceFrames), at, 1.0f, out.data());
            QCOMPARE(out, pre);
            at += uint64_t(pieceFrames);
        }
        QCOMPARE(h.end(), at);
        const uint64_t kept = std::max<uint64_t>(first, at - uint64_t(pieceFrames) - uint64_t(readLag) - 1);
        QVERIFY2(h.begin() <= kept, qPrintable(QString::number(h.begin())));
        const uint64_t from = at - uint64_t(fromLag);
        std::vector<float> again;
        const size_t frames = h.rewrite(from, 1.0f, &again);
        const uint64_t start = std::max(from, h.begin());
        QCOMPARE(frames, size_t(at - start));
        QCOMPARE(again, framesFrom(start, frames));
    }

    // A write that does not join what is kept (a jump past it, or before it) starts anew at the
    // volume; one inside it (a seek's cut) keeps what lies past it.
    void aWriteElsewhereStartsAnew()
    {
        GainHistory h;
        h.setFormat(2, kRate);
        const std::vector<float> pre = framesFrom(0, 1000);
        std::vector<float> out(pre.size());
        h.write(pre.data(), 1000, 0, 0.5f, out.data());
        h.write(pre.data(), 100, 400, 0.5f, out.data());
        QCOMPARE(h.begin(), uint64_t(0));
        QCOMPARE(h.end(), uint64_t(1000));
        h.write(pre.data(), 1000, 5000, 1.0f, out.data());
        QCOMPARE(h.begin(), uint64_t(5000));
        QCOMPARE(h.end(), uint64_t(6000));
        QCOMPARE(out[0], pre[0]); // no ramp from a gain that is not kept
        QCOMPARE(h.gainBefore(5000, 0.25f), 0.25f);
        h.forgetBefore(5500);
        QCOMPARE(h.begin(), uint64_t(5499));
        QCOMPARE(h.gainBefore(5500, 0.25f), 1.0f);
    }

    // A change of the volume writes again what the server holds from where the ramp begins. What the
    // sink has mixed by the time those writes reach the server is never written again: a sink that
    // cannot take it back would play the old gain up to there and then step. The writes come as late as
    // the timing answer came (a busy machine is slow both ways), and a sink's thread that wakes late
    // mixes further at once; still the change is heard soon. A stream that plays nothing yet (corked)
    // changes from what the server handed on.
    void aChangeIsWrittenPastWhatTheSinkMixed_data()
    {
        QTest::addColumn<double>("aheadMs"); // how far the sink mixes ahead of what is heard
        QTest::addColumn<double>("readMs");  // how far the server's read lies past what is heard
        QTest::addColumn<double>("answerMs");
        QTest::addColumn<bool>("playing");
        for (double answer : {0.8, 10.0, 40.0, 120.0, 1000.0}) {
            QTest::addRow("a null sink's 100 ms block, answer %g ms", answer) << 100.0 << 100.0 << answer << true;
            QTest::addRow("PipeWire's 23 ms quantum, answer %g ms", answer) << 23.0 << 23.0 << answer << true;
        }
        QTest::newRow("the sink read further than it mixes ahead") << 100.0 << 134.0 << 0.8 << true;
        QTest::newRow("corked: all the server holds changes") << 100.0 << 300.0 << 0.8 << false;
    }
    void aChangeIsWrittenPastWhatTheSinkMixed()
    {
        QFETCH(double, aheadMs);
        QFETCH(double, readMs);
        QFETCH(double, answerMs);
        QFETCH(bool, playing);
        const auto frames = [](double ms) { return uint64_t(std::llround(ms * kRate / 1000.0)); };
        const auto ms = [](int64_t frames) { return double(frames) * 1000.0 / kRate; };
        GainHistory h;
        h.setFormat(2, kRate);
        const uint64_t heard = 44100;
        const uint64_t read = heard + frames(readMs);
        const uint64_t end = read + frames(500.0); // what the server holds
        const std::vector<float> pre = framesFrom(heard, size_t(end - heard));
        std::vector<float> out(pre.size());
        h.write(pre.data(), size_t(end - heard), heard, 1.0f, out.data());
        h.forgetBefore(read);

        const uint64_t margin = frames(double(GainHistory::marginUsec(uint64_t(answerMs * 1000.0))) / 1000.0);
        const uint64_t start = GainHistory::rewriteStart(heard, read, frames(aheadMs), margin, playing);
        std::vector<float> again;
        const size_t written = h.rewrite(start, 0.5f, &again);
        QVERIFY(written > 0);
        const uint64_t first = end - written;
        // The ramp starts from the gain the sink mixed, and goes to the new one.
        QVERIFY2(std::fabs(again[0] / pre[2 * (first - heard)] - 1.0f) < 0.01f, qPrintable(QString::number(again[0])));
        QCOMPARE(again[2 * (written - 1)] / pre[2 * (end - 1 - heard)], 0.5f);
        if (!playing) {
            QCOMPARE(first, read);
            return;
        }
        // What the sink has mixed now, and by the time the writes arrive.
        const uint64_t mixedNow = std::max(heard + frames(aheadMs), read);
        const QString where =
            QStringLiteral("written from %1 ms past what the sink mixed now").arg(ms(int64_t(first - mixedNow)));
        // A sink thread that wakes 20 ms late finds the writes there, however quick the answer.
        QVERIFY2(first >= mixedNow + frames(20.0), qPrintable(where));
        // Up to the margin's bound of 150 ms, as late as the answer came.
        if (answerMs <= 150.0)
            QVERIFY2(first >= mixedNow + frames(answerMs), qPrintable(where));
        // Heard soon: within what the sink mixes ahead, the answer's time and 50 ms, and never more
        // than 0.2 s past what it mixes ahead, however slow the server.
        QVERIFY2(first <= mixedNow + frames(answerMs + 50.0), qPrintable(where));
        QVERIFY2(first <= mixedNow + frames(200.0), qPrintable(where));
    }
};

HALVANA_TEST_MAIN_CORE(tst_gainhistory)
#include "tst_gainhistory.moc"
