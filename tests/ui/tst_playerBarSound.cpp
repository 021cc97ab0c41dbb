#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "kit/SpectrumAnalyzer.h"
#include "kit/customButton.h"
#include "kit/volumeSlider.h"
#include "shell/playerWidget.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QTemporaryDir>

// What the bar's audio player makes heard, read back from a sink of this test's own on the
// private sound server: volume, mute and an equalizer boost, and a clean end when the bar goes.
class tst_playerBarSound : public QObject
{
    Q_OBJECT
    std::unique_ptr<SinkMonitor::OwnSink> sink;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;
    double fullDb = 0;
    eqSetting boosted;

    // The level heard over the second half of a recording (the first half lets a change arrive).
    bool measure(double* db, double* peak)
    {
        SinkMonitor monitor(sink->monitor());
        if (!monitor.record(1600))
            return false;
        const int half = monitor.frames() / 2;
        *db = monitor.rmsDb(0, half);
        *peak = monitor.peak(0, half);
        return true;
    }
    void setVolume(int v) { bar->findChild<volumeSlider*>("volumeSlider")->setValue(v); }
    void setMuted(bool on)
    {
        if (bar->isMuted() != on)
            bar->findChild<customButton*>("muteBtn")->click();
    }

private slots:
    void initTestCase()
    {
        HALVANA_REQUIRE_PRIVATE_PULSE();
        qunsetenv("HALVANA_AUDIO");
        sink = std::make_unique<SinkMonitor::OwnSink>();
        QVERIFY2(sink->ok(), qPrintable(sink->errorText()));
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        host->show();

        const QString id = PlayerBarTest::recordingOf(dir->path(), "sine440_60s.mp3");
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        bar->player()->playlocalRecording(id, 0);
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= 1; }, 10000));
        setVolume(100);
        double peak = 0;
        QVERIFY(measure(&fullDb, &peak));
        QVERIFY2(peak > 0.05, qPrintable(QString::number(peak)));
    }

    void cleanupTestCase()
    {
        host.reset();
        FrontEnd::settle();
        sink.reset();
    }

    // Linear volume: 50 is half the amplitude of 100 (-6 dB); 0 and mute are silent, while the
    // level display still gets the levels.
    void volumeAndMute_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("relativeDb"); // NaN: silent
        QTest::newRow("volume 50") << 50 << false << -6.02;
        QTest::newRow("volume 0") << 0 << false << qQNaN();
        QTest::newRow("muted at 100") << 100 << true << qQNaN();
        QTest::newRow("unmuted again") << 100 << false << 0.0;
    }
    void volumeAndMute()
    {
        QFETCH(int, volume);
        QFETCH(bool, muted);
        QFETCH(double, relativeDb);
        setVolume(volume);
        setMuted(muted);
        QVERIFY(!bar->isMuted() || volume != 0);
        double db = 0;
        double peak = 0;
        QVERIFY(measure(&db, &peak));
        if (qIsNaN(relativeDb)) {
            QCOMPARE(peak, 0.0);
            const QVector<int> levels = bar->spectrumAnalyzer()->columnLevels();
            QVERIFY2(*std::max_element(levels.begin(), levels.end()) > 0, "no levels reached the display");
        } else {
            QVERIFY2(qAbs(db - fullDb - relativeDb) < 0.6,
                     qPrintable(QStringLiteral("%1 dB against %2 dB").arg(db).arg(fullDb)));
        }
    }

    // Raising the band the tone lies in makes it louder.
    void equalizerBoostRaisesTheTone()
    {
        setMuted(false);
        setVolume(50);
        double flat = 0;
        double peak = 0;
        QVERIFY(measure(&flat, &peak));
        boosted.name = QStringLiteral("Test");
        boosted.editAble = true;
        boosted.values[2] = 360; // 310 Hz
        boosted.values[3] = 360; // 500 Hz
        Database::instance()->setEqSetting(&boosted);
        double db = 0;
        QVERIFY(measure(&db, &peak));
        QVERIFY2(db > flat + 3.0, qPrintable(QStringLiteral("%1 dB against %2 dB flat").arg(db).arg(flat)));
    }

    // The bar goes while it plays: the sound stops, the player and the sound output are freed.
    void deletingWhilePlayingIsClean()
    {
        QVERIFY(bar->player()->player);
        QPointer<audioPlayer> player = bar->player();
        QPointer<cWavOutput> output = bar->soundOutput();
        delete bar;
        QVERIFY(!player);
        QTRY_VERIFY(!output);
        SinkMonitor monitor(sink->monitor());
        QVERIFY(monitor.record(800));
        QCOMPARE(monitor.peak(0, monitor.frames() / 2), 0.0);
    }
};

HALVANA_TEST_MAIN_GUI(tst_playerBarSound)
#include "tst_playerBarSound.moc"
