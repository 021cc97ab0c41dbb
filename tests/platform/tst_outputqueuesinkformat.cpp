#include "OutputQueueDriver.h"
#include "support/OwnSoundServer.h"
#include "support/QueuedTone.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

#include <cmath>

static const double kChunkMs = 8192 * 1000.0 / 44100.0;

// A server whose sink runs s16, as many desktops do: the queue plays in that format itself, and the
// buffers still come back as they are heard (their ends counted in the stream's own bytes).
class tst_outputqueuesinkformat : public QObject
{
    Q_OBJECT
    OwnSoundServer server;

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PULSEAUDIO_PROGRAM();
        qputenv("HALVANA_PULSE_FORMAT", "s16le");
        QVERIFY(server.start());
        qunsetenv("HALVANA_PULSE_FORMAT");
    }

    void playsInTheSinkFormat()
    {
        OutputQueueDriver d;
        QVERIFY(d.queue);
        QVERIFY(!d.queue->usesNullOutput());
        QElapsedTimer t;
        t.start();
        QVERIFY(d.play(1, 0));
        const OutputQueue::ServerBuffer b = d.queue->serverBuffer();
        QVERIFY(!b.float32);
        QCOMPARE(b.bytesPerSecond, 44100u * 4);
        const QString problem = bufferAttributesProblem(b);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(d.play(8));
        // Played at real speed: not early (ends counted in float bytes would come at half the time).
        // The upper bound only catches a queue that stalls: a loaded machine wakes us late, never early.
        const double expected = 9 * kChunkMs;
        QVERIFY2(t.elapsed() > expected - 150, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(t.elapsed() < expected * 4, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(d.returnedAt.size(), 9);
    }

    // The samples carry the volume, converted to the sink's integers here: heard at the gain.
    void theSamplesCarryTheVolume()
    {
        OutputQueue::Volume volume;
        volume.gain = 0.8f;
        QueuedTone tone(volume);
        QVERIFY(tone.queue);
        QVERIFY(!tone.queue->usesNullOutput());
        SinkMonitor monitor; // the sink of this test's own server (PULSE_SERVER)
        QVERIFY(tone.play(monitor, 0.5f, 44100));
        const int first = monitor.firstSoundFrame(0.001);
        QVERIFY2(first >= 0, "nothing was heard");
        const double db = monitor.rmsDb(0, first + 4410, first + 39690);
        const double expected = SinkMonitor::toDb(0.5 * 0.8 / std::sqrt(2.0));
        QVERIFY2(qAbs(db - expected) < 0.5, qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(db).arg(expected)));
    }
};

HALVANA_TEST_MAIN_CORE(tst_outputqueuesinkformat)
#include "tst_outputqueuesinkformat.moc"
