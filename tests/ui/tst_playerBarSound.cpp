#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "kit/PopupRegistry.h"
#include "kit/SpectrumAnalyzer.h"
#include "kit/customButton.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"
#include "shell/equalizer.h"
#include "shell/playerWidget.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QTemporaryDir>

// What the bar's audio player makes heard, read back from a sink of this test's own on the
// private sound server: volume, mute and an equalizer boost, a seek with the equalizer's dialog
// open, and a clean end when the bar goes.
class tst_playerBarSound : public QObject
{
    Q_OBJECT
    std::unique_ptr<SinkMonitor::OwnSink> sink;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;
    double fullDb = 0;
    eqSetting boosted;
    QString toneId;

    // The level heard over the second half of a recording (the first half lets a change arrive), and
    // with `level` whether that half was whole.
    bool measure(double* db, double* peak, SinkMonitor::Level* level = nullptr)
    {
        SinkMonitor monitor(sink->monitor());
        if (!monitor.record(1600))
            return false;
        const int half = monitor.frames() / 2;
        *db = monitor.rmsDb(0, half);
        *peak = monitor.peak(0, half);
        if (level)
            *level = monitor.level(0, half, monitor.frames());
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

        toneId = PlayerBarTest::recordingOf(dir->path(), "sine440_60s.mp3");
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        bar->player()->playlocalRecording(toneId, 0);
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

    // The equalizer's dialog open, a boost of +18 dB set in it, a file playing, and a seek from the
    // bar with the pointer where the control shows (as a user, or a screen reader's click on the
    // control, meets it): the seek goes where it should and the boost stays, heard at the level from
    // before. The bar lies in a window of the main window's start size (1600x1000 screen), where the
    // window places it.
    void seekWithTheEqualizerOpen_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("from"); // the second the playback is at when the control is clicked
        QTest::addColumn<int>("by");   // the seek's step; 0: the time slider, clicked at 3/4 of its length

        QTest::newRow("Vorspulen") << "fastForwardBtn" << 2 << 15;
        QTest::newRow("Zurueckspulen") << "fastBackwardBtn" << 25 << -15;
        QTest::newRow("the time slider") << "timeSlider" << 2 << 0;
    }
    void seekWithTheEqualizerOpen()
    {
        QFETCH(QString, control);
        QFETCH(int, from);
        QFETCH(int, by);
        host->resize(1120, 700);
        bar->setGeometry(9, 9, 770, 220);
        setVolume(20);
        bar->player()->stop(); // its position report is not the new playback's
        bar->findChild<customButton*>("eqBtn")->click();
        QPointer<equalizer> dialog = host->findChild<equalizer*>();
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isAnimating());
        for (int band = 0; band < 10; ++band)
            dialog->bandSlider(band)->setValue(360);
        auto* slider = bar->findChild<kvSlider*>("timeSlider");
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        bar->player()->playlocalRecording(toneId, 0);
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= 1; }, 10000));
        if (from > 2) {
            bar->player()->seek(from);
            QVERIFY(QTest::qWaitFor([&] { return slider->value() >= from; }, 10000));
        }
        double before = 0;
        double peak = 0;
        SinkMonitor::Level heard;
        QVERIFY(measure(&before, &peak, &heard));
        QVERIFY2(peak > 0.1, qPrintable(QString::number(peak))); // the boost is heard
        QVERIFY2(heard.heard.problem().isEmpty(), qPrintable(QStringLiteral("gap before the seek: ") + heard.text()));

        QWidget* target = bar->findChild<QWidget*>(control);
        const QPoint at = target->mapTo(host.get(), by ? target->rect().center()
                                                       : QPoint(target->width() * 3 / 4, target->height() / 2));
        QCoreApplication::processEvents(); // the positions reported while the level was measured
        const int shown = slider->value();
        const QWidget* under = host->childAt(at);
        QString reached = under ? QString::fromLatin1(under->metaObject()->className()) : QStringLiteral("nothing");
        if (under && dialog->isAncestorOf(under))
            reached += QStringLiteral(" of the equalizer's dialog");
        // The slider reports only what the user sets (the positions that the bar shows are set silently).
        QSignalSpy moved(slider, &QSlider::valueChanged);
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        // Away from the slider, so that its time tip closes.
        QTest::mouseMove(host->windowHandle(), QPoint(host->width() - 5, host->height() - 5));
        const int wanted = by ? shown + by : moved.isEmpty() ? shown : moved.first().at(0).toInt();
        const bool sought = QTest::qWaitFor([&] { return qAbs(slider->value() - wanted) <= 1; }, 10000);
        double after = 0;
        QVERIFY(measure(&after, &peak, &heard));
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(!dialog);
        qInfo("%.2f dB before, %.2f dB after; at %d s, then %d s for %d s", before, after, shown, slider->value(),
              wanted);
        const QString problem = heard.problem(before, 0.5);
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after the seek: ") + problem));
        QVERIFY2(sought && qAbs(wanted - shown) >= 10,
                 qPrintable(QStringLiteral("from %1 s to %2 s, %3 s asked; the click reached %4")
                                .arg(shown)
                                .arg(slider->value())
                                .arg(wanted)
                                .arg(reached)));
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
