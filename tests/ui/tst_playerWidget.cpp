#include "PlayerBarTestUtil.h"
#include "PopupTestHost.h"

#include "audio/SpectrumChangedEvent.h"
#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/ScrollText.h"
#include "kit/SpectrumAnalyzer.h"
#include "kit/customButton.h"
#include "kit/errorPopup.h"
#include "kit/kvSlider.h"
#include "kit/volumeSlider.h"
#include "shell/playerWidget.h"
#include "support/AccessibleTree.h"
#include "support/PaintCounter.h"
#include "support/StoreLock.h"
#include "support/TestMain.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>

namespace {
// Counts the level events that reach it.
class LevelCounter : public QObject
{
public:
    std::atomic<int> events{0};
    bool event(QEvent* e) override
    {
        if (e->type() != SpectrumChangedEvent::EventType)
            return QObject::event(e);
        ++events;
        return true;
    }
};

// Counts the layout requests the watched widgets get.
class LayoutRequestCounter : public QObject
{
public:
    explicit LayoutRequestCounter(int* count)
        : m_count(count)
    { }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            ++*m_count;
        return false;
    }

private:
    int* m_count;
};

// A 440 Hz tone of that many seconds as 16-bit stereo PCM at 44.1 kHz.
bool writeTone(const QString& path, double seconds)
{
    const quint32 frames = quint32(seconds * 44100.0 + 0.5);
    QByteArray data;
    data.reserve(int(frames * 4));
    for (quint32 i = 0; i < frames; ++i) {
        const qint16 v = qint16(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0));
        for (int c = 0; c < 2; ++c)
            data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(44100 * 4) << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(data.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head + data) == head.size() + data.size();
}

QImage rendered(QWidget* w)
{
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}
}

// The player bar over a bare host window: texts by kind, time line, volume and mute, logos,
// detail answers, theme, and the level display's detach while a file plays.
class tst_playerWidget : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PopupTestHost> host;
    QPointer<playerWidget> bar;

    template <typename T>
    T* child(const char* name)
    {
        return bar->findChild<T*>(QLatin1String(name));
    }

    void makeBar()
    {
        host = std::make_unique<PopupTestHost>(QSize(900, 400));
        bar = new playerWidget(host.get());
        bar->setGeometry(0, 0, 900, 240);
        host->show();
    }

    // Plays a local recording of the fixture and waits until its time runs.
    bool startFile(const QString& fixture)
    {
        const QString id = PlayerBarTest::recordingOf(dir->path(), fixture);
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        bar->player()->playlocalRecording(id, 0);
        return QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= 1; }, 10000);
    }

    int position() { return child<kvSlider>("timeSlider")->value(); }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        PopupTest::standardZoom();
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        FrontEnd::freshStore(dir->path(), QStringLiteral("WAV"));
        PopupTest::standardZoom();
        settingsBase::setTheme(QStringLiteral("Dark"));
        ImageManager::instance()->onThemeChanged();
        makeBar();
    }

    void cleanup()
    {
        host.reset();
        FrontEnd::settle();
        Database::destroyInstance();
    }

    void startsReady()
    {
        QCOMPARE(bar->getTitle(), QString("kalvoro-Player"));
        QCOMPARE(child<QLabel>("statusLabel")->text(), QString("Bereit"));
        QCOMPARE(child<Label>("elapsedLabel")->text(), QString("--:--:--"));
        QCOMPARE(child<Label>("durationLabel")->text(), QString("--:--:--"));
        QVERIFY(child<QLabel>("bitrateLabel")->isHidden());
        QCOMPARE(bar->minimumHeight(), 220);
        QCOMPARE(child<QLabel>("logoLabel")->size(), QSize(100, 100));
        QVERIFY(!bar->getLogoForBG().isNull()); // the default logo stands in
        QCOMPARE(bar->soundOutput(), static_cast<cWavOutput*>(bar->player()->outputDevice));
        QCOMPARE(bar->soundOutput()->spectrumReceiver.load(), static_cast<QObject*>(bar->spectrumAnalyzer()));
    }

    // Screen readers and the end-to-end test find every control by its name.
    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::newRow("play") << "playBtn"
                              << "Play";
        QTest::newRow("record") << "recordBtn"
                                << "Rec";
        QTest::newRow("skip forward") << "skipFrontBtn"
                                      << ">>|";
        QTest::newRow("mute: its tool tip") << "muteBtn"
                                            << "Mute";
        QTest::newRow("mini player") << "miniPlayerBtn"
                                     << "Miniplayer";
        QTest::newRow("equalizer") << "eqBtn"
                                   << "Equalizer";
        QTest::newRow("menu") << "menuBtn"
                              << "Menü";
        QTest::newRow("volume") << "volumeSlider"
                                << "Lautstärke";
        QTest::newRow("time") << "timeSlider"
                              << "Position";
    }
    void everyControlHasAName()
    {
        QFETCH(QString, object);
        QFETCH(QString, name);
        auto* w = bar->findChild<QWidget*>(object);
        QVERIFY(w);
        QCOMPARE(w->accessibleName(), name);
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
    }

    void infoByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("bitrate"); // empty: hidden
        QTest::addColumn<int>("textChanges");
        QTest::newRow("0 upper line, as plain text") << 0 << "<b>Sender</b>"
                                                     << "<b>Sender</b>"
                                                     << "Willkommen"
                                                     << "Bereit"
                                                     << "" << 1;
        QTest::newRow("1 lower line") << 1 << "Artist - <i>Song</i>"
                                      << "kalvoro-Player"
                                      << "Artist - <i>Song</i>"
                                      << "Bereit"
                                      << "" << 1;
        QTest::newRow("2 position: nothing") << 2 << "0:00:05"
                                             << "kalvoro-Player"
                                             << "Willkommen"
                                             << "Bereit"
                                             << "" << 0;
        QTest::newRow("3 bit rate") << 3 << "128"
                                    << "kalvoro-Player"
                                    << "Willkommen"
                                    << "Bereit"
                                    << "128 kbit/s" << 0;
        QTest::newRow("3 empty hides it") << 3 << ""
                                          << "kalvoro-Player"
                                          << "Willkommen"
                                          << "Bereit"
                                          << "" << 0;
        QTest::newRow("4 status, as plain text") << 4 << "<a href='x'>Lade...</a>"
                                                 << "kalvoro-Player"
                                                 << "Willkommen"
                                                 << "<a href='x'>Lade...</a>"
                                                 << "" << 0;
    }
    void infoByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(QString, status);
        QFETCH(QString, bitrate);
        QFETCH(int, textChanges);
        bar->onInfo(playerWidget::BITRATE, "64"); // shown before, so that hiding shows
        QSignalSpy changes(bar, &playerWidget::textChanged);
        emit bar->player()->info(playerWidgetBase::INFOTYPE(kind), text);
        QCOMPARE(bar->getTitle(), upper);
        QCOMPARE(bar->getInfoText(), lower);
        auto* statusLabel = child<QLabel>("statusLabel");
        auto* bitrateLabel = child<QLabel>("bitrateLabel");
        QCOMPARE(statusLabel->text(), status);
        QCOMPARE(statusLabel->textFormat(), Qt::PlainText);
        QCOMPARE(bitrateLabel->textFormat(), Qt::PlainText);
        if (kind == 3) {
            QCOMPARE(bitrateLabel->isHidden(), bitrate.isEmpty());
            if (!bitrate.isEmpty())
                QCOMPARE(bitrateLabel->text(), bitrate);
        } else {
            QCOMPARE(bitrateLabel->text(), QString("64 kbit/s"));
        }
        QCOMPARE(changes.count(), textChanges);
        QVERIFY(!errorPopupShown());
    }

    // Both title lines reach screen readers from the window as static texts, whole also while
    // they scroll (their announcements need a live bus: tests/atspi).
    void titleLinesReachScreenReaders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("upper line") << 0 << "upperLine"
                                    << "Wellenkamm Hamburg 1";
        QTest::newRow("stream title") << 1 << "lowerLine"
                                      << "Nachrichten um neun";
        QTest::newRow("stream title that scrolls")
            << 1 << "lowerLine" << QString("Ein Titel, der nicht in die Zeile passt ").repeated(4).trimmed();
    }
    void titleLinesReachScreenReaders()
    {
        QFETCH(int, kind);
        QFETCH(QString, line);
        QFETCH(QString, text);
        using Node = AccessibleTree::Node;
        const QList<Node> before = AccessibleTree::nodes(host.get());
        QVERIFY(before.contains(Node(QAccessible::StaticText, "kalvoro-Player")));
        QVERIFY(before.contains(Node(QAccessible::StaticText, "Willkommen")));

        emit bar->player()->info(playerWidgetBase::INFOTYPE(kind), text);
        QCOMPARE(child<ScrollText>(qPrintable(line))->text(), text);
        QVERIFY(AccessibleTree::nodes(host.get()).contains(Node(QAccessible::StaticText, text)));
    }

    // A write error of the recording: the error popup with the hint, a stop 50 ms later (not inside
    // the signal), and no live recording any more.
    void recordingErrorStopsLater()
    {
        QVERIFY(startFile("sine440_60s.mp3"));
        QSignalSpy ends(bar->player(), &audioPlayer::endOfFile);
        QElapsedTimer clock;
        clock.start();
        emit bar->player()->info(playerWidgetBase::RECORDERROR, "Schreibfehler");
        QVERIFY(bar->player()->player); // still playing right after the signal
        auto* popup = host->findChild<errorPopup*>();
        QVERIFY(popup);
        QCOMPARE(popup->messageLabel()->text(),
                 QString("Schreibfehler\n\nBitte ueberpruefen Sie das Aufnahme Verzeichnis."));
        QVERIFY(ends.wait(5000));
        QVERIFY2(clock.elapsed() >= 45, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!bar->player()->player);
        QVERIFY(!bar->liveRecordingRunning());
    }

    void timeLine_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<QString>("length");
        QTest::newRow("stream: live") << 5 << 0 << "0:00:05"
                                      << "Live";
        QTest::newRow("file") << 75 << 3600 << "0:01:15"
                              << "1:00:00";
    }
    void timeLine()
    {
        QFETCH(int, position);
        QFETCH(int, duration);
        QFETCH(QString, elapsed);
        QFETCH(QString, length);
        auto* slider = child<kvSlider>("timeSlider");
        QSignalSpy moves(slider, &QSlider::valueChanged);
        emit bar->player()->timeChanged(position, duration);
        QCOMPARE(child<Label>("elapsedLabel")->text(), elapsed);
        QCOMPARE(child<Label>("durationLabel")->text(), length);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), duration);
        QCOMPARE(slider->value(), qMin(position, duration));
        QCOMPARE(moves.count(), 0); // an update never seeks
        QCOMPARE(child<Label>("elapsedLabel")->width(), 60);
    }

    // A file whose length lies between two seconds: at its end the time shown is not past the
    // length shown, whichever way the length rounds.
    void timeAtTheEndIsNotPastTheLength_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("length");
        QTest::newRow("2.6 s") << 2.6 << "0:00:03";
        QTest::newRow("2.3 s") << 2.3 << "0:00:02";
    }
    void timeAtTheEndIsNotPastTheLength()
    {
        QFETCH(double, seconds);
        QFETCH(QString, length);
        const QString path = dir->filePath(QStringLiteral("laenge.wav"));
        QVERIFY(writeTone(path, seconds));
        const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
        const QString id = FrontEnd::addRecording("-1", "Sender", "Sendung", start, start.addSecs(60), 2);
        FrontEnd::addFileRow(id, path, 1);
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        QSignalSpy ends(bar->player(), &audioPlayer::endOfFile);
        bar->player()->playlocalRecording(id, 0);
        QVERIFY(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 15000));
        QVERIFY(ends.last().at(0).toBool());
        QVERIFY(!times.isEmpty());
        for (const QList<QVariant>& t : qAsConst(times))
            QVERIFY2(t.at(0).toInt() <= t.at(1).toInt(),
                     qPrintable(QStringLiteral("%1 s of %2 s").arg(t.at(0).toInt()).arg(t.at(1).toInt())));
        QCOMPARE(child<Label>("durationLabel")->text(), length);
        QCOMPARE(child<Label>("elapsedLabel")->text(), length);
    }

    // A live stream's new second changes the elapsed text only: no layout above the bar runs
    // again for it (once a second, up to the main window).
    void newSecondLaysOutNothing()
    {
        // The first report changes the length to "Live": its layout runs, level by level.
        emit bar->player()->timeChanged(1, 0);
        for (int level = 0; level < 5; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        int requests = 0;
        LayoutRequestCounter counter(&requests);
        for (QWidget* w : QList<QWidget*>{host.get(), bar, child<QWidget>("elapsedLabel")->parentWidget()})
            w->installEventFilter(&counter);
        for (int second = 2; second <= 4; ++second) {
            emit bar->player()->timeChanged(second, 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCOMPARE(child<Label>("elapsedLabel")->text(), QStringLiteral("0:00:0%1").arg(second));
        }
        QCOMPARE(requests, 0);
        QCOMPARE(child<Label>("elapsedLabel")->width(), 60);
    }

    // A level frame repaints the columns and what lies above them (the title lines, the menu
    // button), none of the layers beneath: the window, the bar's translucent fill, the logo area.
    void levelFrameRepaintsNothingBeneath()
    {
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        SpectrumAnalyzer* display = bar->spectrumAnalyzer();
        QTRY_VERIFY(display->beneathGrabs() >= 1);
        QTRY_VERIFY(!display->updateTimer().isActive());
        const int grabs = display->beneathGrabs();
        PaintCounter beneath;
        for (QWidget* w : {static_cast<QWidget*>(host.get()), static_cast<QWidget*>(bar), child<QWidget>("logoArea")})
            w->installEventFilter(&beneath);
        PaintCounter frames;
        display->installEventFilter(&frames);
        QCoreApplication::postEvent(display, new SpectrumChangedEvent({100, 80, 60, 40, 20, 20, 40, 60, 80, 100}));
        QTRY_VERIFY(frames.paints >= 1);
        QTRY_VERIFY(display->decayRunning());
        QTRY_VERIFY(frames.paints >= 2); // a decay step
        QCOMPARE(beneath.paints, 0);
        QCOMPARE(display->beneathGrabs(), grabs);
    }

    void levelsGoNowhereWhileUnseen_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("window hidden") << false;
        QTest::newRow("window minimised") << true;
    }

    // Unseen, the display would drop the levels: the sound output posts none (and wakes nobody);
    // seen again, the display gets them.
    void levelsGoNowhereWhileUnseen()
    {
        QFETCH(bool, minimise);
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        QObject* display = bar->spectrumAnalyzer();
        QCOMPARE(bar->soundOutput()->spectrumReceiver.load(), display);
        if (minimise)
            host->showMinimized();
        else
            host->hide();
        QTRY_COMPARE(bar->soundOutput()->spectrumReceiver.load(), static_cast<QObject*>(nullptr));
        if (minimise)
            host->showNormal();
        else
            host->show();
        QTRY_COMPARE(bar->soundOutput()->spectrumReceiver.load(), display);
    }

    // While the user holds the slider positions leave it alone; what the user sets seeks, and the
    // fast buttons seek 15 s from the slider's value.
    void seekingAFile()
    {
        QVERIFY(startFile("sine440_60s.mp3"));
        auto* slider = child<kvSlider>("timeSlider");
        QCOMPARE(slider->maximum(), 60);

        slider->setSliderDown(true);
        const int held = slider->value();
        QSignalSpy times(bar->player(), &audioPlayer::timeChanged);
        QVERIFY(QTest::qWaitFor([&] { return !times.isEmpty() && times.last().at(0).toInt() >= held + 1; }, 5000));
        QCOMPARE(slider->value(), held);
        slider->setSliderDown(false);

        slider->setValue(30); // as a user's move does
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 30 && position() < 40, 5000);

        child<customButton>("fastForwardBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 45, 5000);
        const int before = position();
        child<customButton>("fastBackwardBtn")->click();
        QTRY_VERIFY_WITH_TIMEOUT(position() < before - 10, 5000);
        bar->player()->stop();
    }

    // Return, Enter (the keypad's too) and Space on a focused button of the bar do what a click
    // does: down while the key is held, one click on its release, however long the key repeats.
    void keysClickTheBarsButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const QList<QPair<const char*, int>> keys{{"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}};
        for (const char* button : {"playBtn", "pauseBtn", "stopBtn", "eqBtn", "miniPlayerBtn", "muteBtn",
                                   "fastForwardBtn", "fastBackwardBtn", "skipFrontBtn", "skipBackBtn", "recordBtn"}) {
            for (const auto& key : keys)
                QTest::addRow("%s, %s", button, key.first) << button << key.second << int(Qt::NoModifier);
            QTest::addRow("%s, keypad Enter", button) << button << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        }
    }
    void keysClickTheBarsButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto* b = bar->findChild<customButton*>(button);
        QVERIFY(b);
        // What the click would start is not this test's: the button's own signals are.
        disconnect(b, &QAbstractButton::clicked, bar, nullptr);
        b->show();
        b->setFocus(Qt::TabFocusReason);
        QSignalSpy pressed(b, &QAbstractButton::pressed);
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        const auto send = [&](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, key, Qt::KeyboardModifiers(modifiers), key == Qt::Key_Space ? " " : "\r", repeat);
            QApplication::sendEvent(b, &e);
        };
        send(QEvent::KeyPress, false);
        QVERIFY(b->isDown());
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(clicked.size(), 0);
        // Held down: the repeats press nothing more.
        for (int i = 0; i < 3; ++i) {
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(clicked.size(), 0);
        send(QEvent::KeyRelease, false);
        QVERIFY(!b->isDown());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(pressed.size(), 1);
    }

    void volumeStartsFromTheStore_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("slider");
        QTest::newRow("default") << "" << 60;
        QTest::newRow("stored 35") << "35" << 35;
    }
    void volumeStartsFromTheStore()
    {
        QFETCH(QString, stored);
        QFETCH(int, slider);
        host.reset();
        if (!stored.isEmpty())
            settingsBase::setVolume(stored.toInt());
        makeBar();
        QCOMPARE(child<volumeSlider>("volumeSlider")->value(), slider);
        QCOMPARE(bar->soundOutput()->equalizer.masterGain.load(), float(slider) / 100.0f);
        QCOMPARE(Database::GetDBSettings("volume"), stored); // starting stores nothing
    }

    void volumeMoves_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("half") << 50;
        QTest::newRow("full") << 100;
        QTest::newRow("zero leaves mute alone") << 0;
    }
    void volumeMoves()
    {
        QFETCH(int, value);
        child<volumeSlider>("volumeSlider")->setValue(value);
        QCOMPARE(Database::GetDBSettings("volume"), QString::number(value));
        QCOMPARE(bar->soundOutput()->equalizer.masterGain.load(), float(value) / 100.0f); // linear
        QVERIFY(!bar->isMuted());
        QVERIFY(!bar->soundOutput()->equalizer.mute.load());
    }

    // The volume moved by the keyboard while the other process holds the store (at its full busy
    // wait): the key press does not wait for the store and the level is heard at once; the store
    // gets it once free, so the next start begins at the volume the slider showed.
    void volumeOnABusyStore_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("one step up") << QList<int>{Qt::Key_Up};
        QTest::newRow("up, up, page down") << QList<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_PageDown};
    }
    void volumeOnABusyStore()
    {
        QFETCH(QList<int>, keys);
        QCOMPARE(Database::busyTimeoutMs(), 5000);
        auto* slider = child<volumeSlider>("volumeSlider");
        slider->setValue(50);
        QCOMPARE(Database::GetDBSettings("volume"), QStringLiteral("50"));
        host->activateWindow();
        slider->setFocus();

        StoreLock other;
        QVERIFY(other.lock());
        for (int key : keys) {
            QElapsedTimer took;
            took.start();
            QTest::keyClick(slider, Qt::Key(key));
            QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
            // The window's event loop turns meanwhile.
            QElapsedTimer turn;
            turn.start();
            QTest::qWait(1);
            QVERIFY2(turn.elapsed() < 1000, qPrintable(QString::number(turn.elapsed())));
        }
        const int shown = slider->value();
        QVERIFY(shown != 50);
        QCOMPARE(bar->soundOutput()->equalizer.masterGain.load(), float(shown) / 100.0f);
        QCOMPARE(settingsBase::getVolume(), shown);
        QCOMPARE(Database::GetDBSettings("volume"), QStringLiteral("50"));

        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(Database::GetDBSettings("volume"), QString::number(shown), 10000);
        // The next start reads the store, not this run's memory.
        host.reset();
        settingsBase::resetCaches();
        makeBar();
        QCOMPARE(child<volumeSlider>("volumeSlider")->value(), shown);
    }

    // Mute swaps both symbols (the hover one replaced, not added) and is never stored.
    void muteSwapsSymbols()
    {
        auto* mute = child<customButton>("muteBtn");
        const auto look = [](customButton* b, bool hovered) {
            QEvent e(hovered ? QEvent::Enter : QEvent::Leave);
            QApplication::sendEvent(b, &e);
            return rendered(b);
        };
        // A button with the symbols a muted bar must show, for comparison.
        customButton muted;
        playerWidget::dressTransportButton(&muted, QString(), "Sound-off", {"Sound-off-h"});
        muted.resize(mute->size());

        const QImage onNormal = look(mute, false);
        const QImage onHover = look(mute, true);
        mute->click();
        QVERIFY(bar->isMuted());
        QVERIFY(bar->soundOutput()->equalizer.mute.load());
        QCOMPARE(look(mute, false), look(&muted, false));
        QCOMPARE(look(mute, true), look(&muted, true));
        mute->click();
        QVERIFY(!bar->isMuted());
        QVERIFY(!bar->soundOutput()->equalizer.mute.load());
        QCOMPARE(look(mute, false), onNormal);
        QCOMPARE(look(mute, true), onHover);
        QVERIFY(Database::GetDBSettings("volume").isEmpty());
    }

    // Screen readers tell whether the sound is muted: Mute stays a push button of its name, checked
    // exactly while muted, whether the button or Ctrl+M's slot switched it. (Its look stays the
    // symbols': muteSwapsSymbols.)
    void muteStateReachesScreenReaders()
    {
        auto* mute = child<customButton>("muteBtn");
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(mute);
        QVERIFY(iface);
        const auto state = [&] {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(iface->role() == QAccessible::Button ? "button" : "other", iface->text(QAccessible::Name))
                .arg(iface->state().checkable)
                .arg(iface->state().checked);
        };
        QCOMPARE(state(), QString("button Mute 1 0"));
        mute->click();
        QVERIFY(bar->isMuted());
        QCOMPARE(state(), QString("button Mute 1 1"));
        bar->onMuteBtn();
        QVERIFY(!bar->isMuted());
        QCOMPARE(state(), QString("button Mute 1 0"));
        bar->onMuteBtn();
        QCOMPARE(state(), QString("button Mute 1 1"));
    }

    // Logo answers count only for the current row; once the real logo is shown, fetch answers
    // no longer reach the bar until the next row.
    void logoFollowsTheCurrentRow()
    {
        QStandardItemModel model;
        const QModelIndex pending = PlayerBarTest::addRow(&model, "101", 1); // no stored logo yet
        const QModelIndex other = PlayerBarTest::addRow(&model, "102", 1);
        const QModelIndex real = PlayerBarTest::addRow(&model, "103", 5, PlayerBarTest::base64Png(Qt::red));
        QSignalSpy logos(bar, &playerWidget::LogoChanged);
        ImageManager* images = ImageManager::instance();

        bar->setIndex(pending);
        QCOMPARE(logos.count(), 1);
        emit images->imageLoaded(other);
        QCOMPARE(logos.count(), 1);
        emit images->imageLoaded(pending);
        QCOMPARE(logos.count(), 2); // still waiting for its logo: the default one again

        bar->setIndex(real);
        QCOMPARE(logos.count(), 3);
        QCOMPARE(bar->getLogoForBG().pixelColor(5, 5), QColor(Qt::red));
        emit images->imageLoaded(real);
        QCOMPARE(logos.count(), 3);

        bar->setIndex(pending);
        QCOMPARE(logos.count(), 4);
        emit images->imageLoaded(pending);
        QCOMPARE(logos.count(), 5);
    }

    void detailAnswers_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the pending one") << "7"
                                         << "7" << true;
        QTest::newRow("a pane's own lookup") << "7"
                                             << "8" << false;
        QTest::newRow("nothing pending") << ""
                                         << "7" << false;
    }
    void detailAnswers()
    {
        QFETCH(QString, pending);
        QFETCH(QString, answer);
        QFETCH(bool, taken);
        QStandardItemModel model;
        const QModelIndex shown = PlayerBarTest::addRow(&model, "1", 0);
        const QModelIndex detail = PlayerBarTest::addRow(&model, answer, 0);
        bar->setIndex(shown);
        bar->awaitDetails(pending);
        emit Database::instance()->stationDetailResp(detail);
        QCOMPARE(bar->currentIndex(), taken ? detail : shown);
        QCOMPARE(bar->pendingDetailId(), taken ? QString() : pending);
    }

    // A theme change renews colours, fonts, icons and the menu button's place.
    void themeChange()
    {
        auto* upper = child<ScrollText>("upperLine");
        auto* eq = child<customButton>("eqBtn");
        auto* menu = child<customButton>("menuBtn");
        auto* logoArea = child<QWidget>("logoArea");
        const QImage darkIcon = rendered(eq);
        QVERIFY(upper->styleSheet().contains("#f5a774"));

        settingsBase::setTheme(QStringLiteral("Light"));
        ImageManager::instance()->onThemeChanged();
        menu->move(0, 0);
        bar->onThemeChanged();
        QCOMPARE(upper->styleSheet(), QString("QWidget { color : #1080f0;}"));
        QCOMPARE(child<QLabel>("statusLabel")->styleSheet(), QString("QWidget { color : #1080f0;}"));
        QCOMPARE(child<Label>("elapsedLabel")->currentColor(), QColor("#1080f0"));
        QCOMPARE(upper->font().pixelSize(), 18);
        QCOMPARE(child<ScrollText>("lowerLine")->font().pixelSize(), 20);
        QCOMPARE(child<QLabel>("statusLabel")->font().pixelSize(), 15);
        QVERIFY(rendered(eq) != darkIcon);
        QCOMPARE(menu->size(), QSize(25, 25));
        QCOMPARE(menu->pos(), QPoint(logoArea->width() - 25 - 6, 6));
        QCOMPARE(bar->minimumHeight(), 220);

        bar->resize(bar->width() - 50, bar->height());
        QTRY_COMPARE(menu->pos(), logoArea->pos() + QPoint(logoArea->width() - 25 - 6, 6));
    }

    // Once the level display is detached, nothing reaches it any more, though the file plays on;
    // a detached receiver may go at once.
    void detachStopsTheLevels()
    {
        QVERIFY(startFile("sine440_60s.mp3"));
        LevelCounter kept;
        auto* gone = new LevelCounter;
        bar->soundOutput()->setSpectrumReceiver(gone);
        QTRY_VERIFY(gone->events > 0);
        bar->setSpectrumAnalyzerWidget(nullptr);
        delete gone;

        bar->soundOutput()->setSpectrumReceiver(&kept);
        QTRY_VERIFY(kept.events > 0);
        bar->setSpectrumAnalyzerWidget(nullptr);
        const int after = kept.events;
        const int at = position();
        QTRY_VERIFY_WITH_TIMEOUT(position() >= at + 1, 5000);
        QCOMPARE(kept.events.load(), after);
    }

    // Deleting the bar while a file plays stops it and frees the player and the sound output.
    void deleteWhilePlaying()
    {
        QVERIFY(startFile("sine440_60s.mp3"));
        QPointer<audioPlayer> player = bar->player();
        QPointer<cWavOutput> output = bar->soundOutput();
        QPointer<SpectrumAnalyzer> spectrum = bar->spectrumAnalyzer();
        delete bar;
        QVERIFY(!player);
        QVERIFY(!spectrum);
        QTRY_VERIFY(!output);
    }

private:
    bool errorPopupShown() const { return host->findChild<errorPopup*>() != nullptr; }
};

HALVANA_TEST_MAIN_GUI(tst_playerWidget)
#include "tst_playerWidget.moc"
