#include "OutputQueueDriver.h"
#include "support/OwnSoundServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <signal.h>

static const double kChunkMs = 8192 * 1000.0 / 44100.0;

// Runs against a PulseAudio daemon of its own (started like the test bed's), because one case
// kills the server mid-playback and that must not disturb other tests.
class tst_outputqueuepulse : public QObject
{
    Q_OBJECT
    OwnSoundServer server;

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PULSEAUDIO_PROGRAM();
        const QString script = TestEnv::sourceDir() + "/scripts/pulse-private.sh";
        QVERIFY(server.start());
        OutputQueueDriver warmUp;
        QVERIFY(warmUp.queue);
        QVERIFY(warmUp.play(2, -1, 15000));
    }

    void buffersComeBackWhenPlayed()
    {
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QElapsedTimer t;
        t.start();
        QVERIFY(d.play(12));
        const double expected = 12 * kChunkMs;
        // Handed back when heard, not when written: the whole run takes the playing time.
        QVERIFY2(t.elapsed() > expected - 150, qPrintable(QString::number(t.elapsed())));
        // And not sat on: the bound only catches a stalled queue, as a loaded machine wakes it late.
        QString times;
        for (qint64 ms : d.returnedAt)
            times += QString::number(ms) + " ";
        QVERIFY2(t.elapsed() < 4 * expected, qPrintable(times));
        QCOMPARE(d.returnedAt.size(), 12);
        QVERIFY2(d.returnedAt.first() > kChunkMs - 50, qPrintable(QString::number(d.returnedAt.first())));
    }

    // The sink of this server runs float32: the stream keeps that format (no conversion anywhere).
    void streamSuitsMusic()
    {
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QVERIFY(d.play(2, 0));
        const OutputQueue::ServerBuffer b = d.queue->serverBuffer();
        const QString problem = bufferAttributesProblem(b);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(b.float32);
        QCOMPARE(b.bytesPerSecond, 44100u * 8);
        QVERIFY(d.play(0));
    }

    // Another program's stream in s16 at 48 kHz while the sink is idle (a recording of its monitor,
    // a player) leaves the sink as it is: the next queue still plays float32 at 44.1 kHz.
    void otherStreamsLeaveTheSinkFormat_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("recording its monitor")
            << "parec" << QStringList{"--device=halvana_test.monitor", "--format=s16le", "--rate=48000", "--raw"};
        QTest::newRow("playing") << "pacat" << QStringList{"--playback", "--format=s16le", "--rate=48000", "--raw"};
    }
    void otherStreamsLeaveTheSinkFormat()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QProcess other;
        other.setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(OwnSoundServer::startStream(other, program, args));
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QVERIFY(d.play(1, 0));
        const OutputQueue::ServerBuffer b = d.queue->serverBuffer();
        QVERIFY(b.float32);
        QCOMPARE(b.bytesPerSecond, 44100u * 8);
        QVERIFY(d.play(0));
        other.kill();
        other.waitForFinished(5000);
    }

    void stopIsSilentAndFinal()
    {
        OutputQueueDriver d;
        QVERIFY(d.play(3, 0));
        QThread::msleep(100);
        const int count = d.returnedCount();
        QCOMPARE(d.queue->stop(true), kPlatformOk);
        QThread::msleep(700);
        QCOMPARE(d.returnedCount(), count);
        d.queue.reset();
    }

    // The queue asks the server for timing every few milliseconds; an answer on its way while
    // the queue is deleted must reach nobody (the sanitizer build sees a late one).
    void deletedWhilePlaying_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("within the first timing request") << 10;
        QTest::newRow("between requests") << 37;
        QTest::newRow("after the first buffer") << 250;
    }
    void deletedWhilePlaying()
    {
        QFETCH(int, afterMs);
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QVERIFY(d.play(3, afterMs));
        QThread::msleep(ulong(afterMs));
        d.queue.reset();
        // Another queue on the same connection: the mainloop has gone on past the old stream.
        OutputQueueDriver next;
        QVERIFY(next.queue);
        QVERIFY(next.play(1));
    }

    // Last: the server goes away mid-playback; the queue goes on with the null clock.
    void serverKilledMidPlayback()
    {
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QTimer::singleShot(1000, [this] { server.kill(); });
        QElapsedTimer t;
        t.start();
        // Play ~3 s on a worker so the timer above can fire on this thread.
        bool ok = false;
        QThread* worker = QThread::create([&] { ok = d.play(16); });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 15000);
        delete worker;
        QVERIFY(ok);
        QCOMPARE(d.returnedAt.size(), 16);
        QVERIFY(d.queue->hasFailed());
        QVERIFY(d.queue->usesNullOutput());
        // No hang; the rest still plays at about real speed.
        QVERIFY2(t.elapsed() > 16 * kChunkMs - 800, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(t.elapsed() < 16 * kChunkMs + 1500, qPrintable(QString::number(t.elapsed())));
        // A new queue without a server plays on the null clock.
        OutputQueueDriver next;
        QVERIFY(next.queue);
        QVERIFY(next.queue->usesNullOutput());
        QVERIFY(next.play(2));
    }
};

HALVANA_TEST_MAIN_CORE(tst_outputqueuepulse)
#include "tst_outputqueuepulse.moc"
