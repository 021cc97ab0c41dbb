#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "support/OwnSoundServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>

// A playback whose sound server dies: it neither hangs nor stops early. Runs against a
// PulseAudio daemon of its own (started like the test bed's), since it kills it.
class tst_soundserverloss : public QObject
{
    Q_OBJECT
    OwnSoundServer server;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL("CI must run the sound tests: no pulseaudio");
            QSKIP("no pulseaudio program");
        }
        QVERIFY(server.start());
    }

    void playbackGoesOnWhenTheServerDies()
    {
        cWavOutput output;
        CAudioPlay player;
        player.Init();
        int ends = 0;
        qint64 endAt = -1;
        QElapsedTimer clock;
        connect(&player, &CAudioPlay::endOfFile, this, [&] {
            ++ends;
            endAt = clock.elapsed();
        });
        QByteArray path = QFile::encodeName(TestEnv::fixture("stream_10s_128k.mp3"));
        QVERIFY(player.PlayFile(path.data()));
        player.SetOutputDevice(&output);
        clock.start();
        QVERIFY(player.Start(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(output.queue != nullptr, 5000);
        QTest::qWait(1500);
        QVERIFY(!output.queue->usesNullOutput());
        server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(ends == 1, 20000);
        // The buffers the server held come back at once; the rest plays on the clock.
        QVERIFY2(endAt > 9000 && endAt < 13000, qPrintable(QString::number(endAt)));
        QVERIFY(output.queue == nullptr || output.queue->hasFailed());
        QElapsedTimer t;
        t.start();
        QVERIFY(player.Stop());
        QVERIFY(t.elapsed() < 1000);
    }
};

HALVANA_TEST_MAIN_CORE(tst_soundserverloss)
#include "tst_soundserverloss.moc"
