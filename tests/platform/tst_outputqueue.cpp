#include "OutputQueueDriver.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QThread>

// Each buffer is 8192 frames, 185.76 ms.
static const double kChunkMs = 8192 * 1000.0 / 44100.0;

class tst_outputqueue : public QObject
{
    Q_OBJECT
private slots:
    void init() { qputenv("HALVANA_AUDIO", "null"); }

    void nullClockPlaysAtRealSpeed()
    {
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(d.queue->usesNullOutput());
        QVERIFY(!d.queue->hasFailed()); // chosen, not fallen back to
        QElapsedTimer t;
        t.start();
        QVERIFY(d.play(16));
        const double expected = 16 * kChunkMs;
        QVERIFY2(qAbs(t.elapsed() - expected) < std::max(0.05 * expected, 300.0),
                 qPrintable(QString::number(t.elapsed())));
        QCOMPARE(d.returnedAt.size(), 16);
        // Each buffer comes back at its own end, not all at once.
        for (int i = 0; i < 16; ++i)
            QVERIFY2(qAbs(d.returnedAt[i] - (i + 1) * kChunkMs) < 300, qPrintable(QString::number(d.returnedAt[i])));
    }

    void underrunRestartsTheClock()
    {
        OutputQueueDriver d;
        QVERIFY(d.play(2));
        // A pause in the feed (as after a stall) does not make the next buffer come back at once.
        QThread::msleep(600);
        const qint64 before = d.clock.elapsed();
        QVERIFY(d.play(1));
        QVERIFY2(d.returnedAt.last() >= kChunkMs - 30, qPrintable(QString::number(d.returnedAt.last())));
        Q_UNUSED(before)
    }

    void noCallbackAfterStopOrDestruction_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stop") << false;
        QTest::newRow("destroy") << true;
    }
    void noCallbackAfterStopOrDestruction()
    {
        QFETCH(bool, destroy);
        auto d = std::make_unique<OutputQueueDriver>();
        // Queue three buffers and let the first come back.
        QVERIFY(d->play(3, 0));
        QTRY_VERIFY_WITH_TIMEOUT(d->returnedCount() >= 1, 2000);
        const int count = d->returnedCount();
        if (destroy)
            d->queue.reset();
        else
            QCOMPARE(d->queue->stop(true), kPlatformOk);
        QThread::msleep(2 * int(kChunkMs) + 100);
        QCOMPARE(d->returnedCount(), count);
        if (!destroy) {
            // A stopped queue takes nothing more.
            d->buffers[0]->byteSize = 8;
            QVERIFY(d->queue->enqueue(d->buffers[0]) != kPlatformOk);
        }
    }

    void refusesFormatsItCannotPlay()
    {
        StreamFormat f = AudioFormats::outputFormat();
        f.formatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked;
        f.bitsPerChannel = 16;
        auto cb = [](void*, OutputQueue*, OutputBuffer*) {};
        QVERIFY(!OutputQueue::create(f, cb, nullptr));
        QVERIFY(OutputQueue::create(AudioFormats::outputFormat(), cb, nullptr));
    }

    // Must run last: it makes this process look for a sound server. The queue plays on the null
    // clock, and counts as failed: nobody hears it.
    void noServerIsALostServer()
    {
        qunsetenv("HALVANA_AUDIO");
        qputenv("PULSE_SERVER", "unix:/nonexistent/halvana-no-server");
        QElapsedTimer t;
        t.start();
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(d.queue->usesNullOutput());
        QVERIFY(d.queue->hasFailed());
        QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(d.play(4));
        QCOMPARE(d.returnedAt.size(), 4);
    }
};

HALVANA_TEST_MAIN_CORE(tst_outputqueue)
#include "tst_outputqueue.moc"
