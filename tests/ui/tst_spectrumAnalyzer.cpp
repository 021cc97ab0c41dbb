#include "audio/SpectrumChangedEvent.h"
#include "audio/cOutputDevice.h"
#include "kit/SpectrumAnalyzer.h"
#include "support/PaintCounter.h"
#include "support/TestMain.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {
using Levels = QVector<int>;

void post(SpectrumAnalyzer* s, const QList<int>& levels)
{
    QCoreApplication::postEvent(s, new SpectrumChangedEvent(levels));
}

// A sound output that only passes levels on.
class LevelOnlyOutput : public cOutputDevice
{
public:
    void AddData() override { }
    void setPlayer(CAudioPlay*) override { }
    void Init() override { }
    void Reset() override { }
    void WaitForDeviceFinished() override { }
};

// Counts the level events that reach what it watches (or itself).
class LevelEvents : public QObject
{
public:
    int events = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == SpectrumChangedEvent::EventType)
            ++events;
        return false;
    }
    bool event(QEvent* e) override
    {
        if (e->type() != SpectrumChangedEvent::EventType)
            return QObject::event(e);
        ++events;
        return true;
    }
};

// A shown display of the given width, painted once.
bool showSpectrum(SpectrumAnalyzer& spectrum, int width = 180)
{
    spectrum.resize(width, 74);
    spectrum.show();
    return QTest::qWaitForWindowExposed(&spectrum);
}

// Records the rectangles of paint events and how many came before the first decay step.
class PaintRecorder : public QObject
{
public:
    PaintRecorder(QList<QRect>* rects, const bool* decayed)
        : m_rects(rects)
        , m_decayed(decayed)
    { }
    int beforeDecay = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            m_rects->append(static_cast<QPaintEvent*>(e)->rect());
            if (!*m_decayed)
                ++beforeDecay;
        }
        return false;
    }

private:
    QList<QRect>* m_rects;
    const bool* m_decayed;
};

// A window painting a gradient, a translucent veil over it (as the player bar paints), a plain
// holder in the veil, the display in the holder, a widget beside it.
class Layers
{
public:
    class Veil : public QWidget
    {
    public:
        using QWidget::QWidget;
        QColor colour{0x33, 0x25, 0x48, 0xbb};

    protected:
        void paintEvent(QPaintEvent* e) override { QPainter(this).fillRect(e->rect(), colour); }
    };
    // A picture, as the main window paints its background (a gradient's rounding would depend on
    // where each painted piece starts).
    class Picture : public QWidget
    {
    public:
        QImage picture;

    protected:
        void resizeEvent(QResizeEvent*) override
        {
            picture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
            QPainter p(&picture);
            QLinearGradient g(0, 0, width(), height());
            g.setColorAt(0, QColor(200, 40, 10));
            g.setColorAt(1, QColor(10, 90, 220));
            p.fillRect(picture.rect(), g);
        }
        void paintEvent(QPaintEvent* e) override { QPainter(this).drawImage(e->rect(), picture, e->rect()); }
    };

    Layers()
    {
        window.resize(400, 140);
        veil = new Veil(&window);
        veil->setGeometry(10, 10, 380, 120);
        holder = new QWidget(veil);
        holder->setGeometry(20, 20, 300, 90);
        spectrum = new SpectrumAnalyzer(holder);
        spectrum->setGeometry(7, 5, 18 * 12 + 5, 74);
        beside = new QWidget(veil);
        beside->setGeometry(340, 20, 30, 30);
    }

    // The window as the display would look drawn with its frame over its parents' painting.
    QImage expected()
    {
        const QImage frame = spectrum->frameImage(); // hidden, it goes dark
        spectrum->hide();
        QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        spectrum->show();
        QPainter p(&image);
        p.drawImage(spectrum->mapTo(&window, QPoint()), frame);
        return image;
    }
    // What the window shows: its backing store, as the platform hands it out.
    QImage shown() const
    {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    Picture window;
    Veil* veil;
    QWidget* holder;
    SpectrumAnalyzer* spectrum;
    QWidget* beside;
};

bool allDark(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)))
                return false;
    return true;
}
}

class tst_spectrumAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    void merge_data()
    {
        QTest::addColumn<QList<QList<int>>>("events");
        QTest::addColumn<Levels>("columns");
        QTest::newRow("bands to even columns, band 10 beside band 9, odd columns averaged")
            << QList<QList<int>>{{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}}
            << Levels{10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 100};
        QTest::newRow("average truncates") << QList<QList<int>>{{1, 2, 0, 0, 0, 0, 0, 0, 0, 0}}
                                           << Levels{1, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("peak hold: a lower level lowers nothing")
            << QList<QList<int>>{{80, 0, 0, 0, 0, 0, 0, 0, 0, 60}, {20, 40, 0, 0, 0, 0, 0, 0, 0, 10}}
            << Levels{80, 60, 40, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60};
        QTest::newRow("odd column keeps its own higher level")
            << QList<QList<int>>{{100, 100, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}
            << Levels{100, 100, 100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("empty list") << QList<QList<int>>{{}} << Levels(18, 0);
        QTest::newRow("empty list after levels lowers nothing")
            << QList<QList<int>>{{50, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}
            << Levels{50, 25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("three levels: missing bands are 0")
            << QList<QList<int>>{{30, 60, 90}} << Levels{30, 45, 60, 75, 90, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        QTest::newRow("levels clamped to 0..100") << QList<QList<int>>{{250, -40, 0, 0, 0, 0, 0, 0, 0, 1000}}
                                                  << Levels{100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100};
        QTest::newRow("more than ten levels: the rest is ignored")
            << QList<QList<int>>{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}} << Levels(18, 0);
    }

    void merge()
    {
        QFETCH(QList<QList<int>>, events);
        QFETCH(Levels, columns);
        SpectrumAnalyzer spectrum;
        spectrum.resize(180, 74);
        for (const QList<int>& levels : events) {
            SpectrumChangedEvent e(levels);
            QVERIFY(QCoreApplication::sendEvent(&spectrum, &e));
        }
        QCOMPARE(spectrum.columnLevels(), columns);
        QVERIFY(spectrum.repaintRequested());
        QVERIFY(spectrum.updateTimer().isActive());
    }

    void decayToDarkInTwentySteps()
    {
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum));
        int steps = 0;
        connect(&spectrum.decayTimer(), &QTimer::timeout, &spectrum, [&] { ++steps; });
        spectrum.setLevel(100, 100, 100, 100, 100, 100, 100, 100, 100, 100);
        QTRY_VERIFY(spectrum.decayRunning());
        QTRY_VERIFY_WITH_TIMEOUT(spectrum.columnLevels() == Levels(18, 0), 10000);
        QCOMPARE(steps, 20);
        QVERIFY(!spectrum.decayRunning());
        // The last step asks for one more repaint (dark columns); then nothing runs.
        QTRY_VERIFY(!spectrum.updateTimer().isActive() && !spectrum.repaintRequested());
        QVERIFY(!spectrum.decayTimer().isActive());
    }

    void newLevelsDuringDecayStartNoSecondChain()
    {
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum));
        spectrum.setLevel(50, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        QTRY_VERIFY(spectrum.decayRunning());
        int steps = 0;
        connect(&spectrum.decayTimer(), &QTimer::timeout, &spectrum, [&] { ++steps; });
        QTRY_VERIFY(steps >= 1);
        steps = 0;
        spectrum.setLevel(50, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum.decayRunning(), 10000);
        // One chain: 50 falls in 10 steps from the raise.
        QCOMPARE(steps, 10);
    }

    void eventsWithin100msGiveOnePassAndPaintNothingUnchanged()
    {
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum));
        QTRY_VERIFY(!spectrum.updateTimer().isActive());
        PaintCounter counter;
        spectrum.installEventFilter(&counter);
        // Levels too low to light a pixel: the one pass finds no column changed, so nothing paints
        // and no decay follows.
        for (int i = 0; i < 20; ++i)
            post(&spectrum, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        QCoreApplication::sendPostedEvents(&spectrum);
        QVERIFY(spectrum.repaintRequested());
        QTRY_VERIFY(!spectrum.repaintRequested());
        QVERIFY(!spectrum.updateTimer().isActive());
        QVERIFY(!spectrum.decayTimer().isActive());
        QCOMPARE(spectrum.columnLevels().at(0), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter.paints, 0);
    }

    // Twenty events within 100 ms give one paint, of the changed columns only; the widget beside
    // it is not repainted.
    void updateRepaintsOnlyTheChangedColumns()
    {
        QWidget host;
        host.resize(400, 74);
        auto* spectrum = new SpectrumAnalyzer(&host);
        spectrum->setGeometry(0, 0, 18 * 10 + 5, 74); // columns 10 px wide from x = 2
        auto* sibling = new QWidget(&host);
        sibling->setGeometry(200, 0, 100, 74);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(!spectrum->updateTimer().isActive());

        PaintCounter siblingPaints;
        sibling->installEventFilter(&siblingPaints);
        QList<QRect> rects;
        bool decayed = false;
        PaintRecorder recorder(&rects, &decayed);
        spectrum->installEventFilter(&recorder);
        connect(&spectrum->decayTimer(), &QTimer::timeout, spectrum, [&decayed] { decayed = true; });

        for (int i = 0; i < 20; ++i)
            post(spectrum, {0, 0, 100, 0, 0, 0, 0, 0, 0, 0}); // band 3: column 4, halves in 3 and 5
        QTRY_VERIFY(decayed);
        QCOMPARE(recorder.beforeDecay, 1);
        QCOMPARE(rects.first(), QRect(2 + 3 * 10, 0, 3 * 10, 74));
        QCOMPARE(siblingPaints.paints, 0);
    }

    void pausesWhileNotSeen_data()
    {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("window hidden") << false;
        QTest::newRow("window minimised") << true;
    }

    // Unseen, the display drops levels, goes dark and runs no timer; seen again, it lights up.
    void pausesWhileNotSeen()
    {
        QFETCH(bool, minimise);
        QWidget window;
        window.resize(300, 100);
        auto* spectrum = new SpectrumAnalyzer(&window);
        spectrum->setGeometry(0, 0, 180, 74);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage dark = spectrum->frameImage();
        spectrum->setLevel(100, 100, 100, 100, 100, 100, 100, 100, 100, 100);
        QTRY_VERIFY(spectrum->decayRunning());
        QVERIFY(spectrum->frameImage() != dark);

        if (minimise)
            window.showMinimized();
        else
            window.hide();
        QTRY_VERIFY(spectrum->isPaused());
        QVERIFY(!spectrum->updateTimer().isActive());
        QVERIFY(!spectrum->decayTimer().isActive());
        QVERIFY(!spectrum->decayRunning());
        QCOMPARE(spectrum->columnLevels(), Levels(18, 0));
        QCOMPARE(spectrum->frameImage(), dark);
        post(spectrum, {80, 80, 80, 80, 80, 80, 80, 80, 80, 80});
        spectrum->setLevel(80, 80, 80, 80, 80, 80, 80, 80, 80, 80);
        QCoreApplication::sendPostedEvents(spectrum);
        QCOMPARE(spectrum->columnLevels(), Levels(18, 0));
        QVERIFY(!spectrum->updateTimer().isActive());

        if (minimise)
            window.showNormal();
        else
            window.show();
        // The window system may report the exposure in more than one step: levels keep coming.
        const auto lit = [spectrum] {
            post(spectrum, {60, 0, 0, 0, 0, 0, 0, 0, 0, 0});
            QCoreApplication::sendPostedEvents(spectrum);
            return spectrum->columnLevels().at(0) == 60;
        };
        QTRY_VERIFY(lit() && spectrum->decayRunning());
    }

    // Columns that fell are drawn again from the background: the frame after full levels and a
    // decay is the frame of a display that only ever had the lower levels.
    void frameShowsOnlyTheCurrentLevels()
    {
        SpectrumAnalyzer decayed;
        decayed.resize(180, 74);
        decayed.setLevel(100, 100, 100, 100, 100, 100, 100, 100, 100, 100);
        QTRY_VERIFY(!decayed.repaintRequested());
        decayed.decayTimer().disconnect();
        for (int step = 0; step < 6; ++step)
            decayed.OnTimer();
        QTRY_VERIFY(!decayed.repaintRequested());
        QCOMPARE(decayed.columnLevels(), Levels(18, 70));

        SpectrumAnalyzer direct;
        direct.resize(180, 74);
        direct.setLevel(70, 70, 70, 70, 70, 70, 70, 70, 70, 70);
        QTRY_VERIFY(!direct.repaintRequested());
        QVERIFY(decayed.frameImage() == direct.frameImage());
        SpectrumAnalyzer dark;
        dark.resize(180, 74);
        QVERIFY(direct.frameImage() != dark.frameImage());
    }

    void litColumnsDrawnFromTheBottom()
    {
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum, 18 * 10 + 5)); // 5 spare pixels: 2 left, 3 right
        spectrum.setLevel(100, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        QTRY_VERIFY(spectrum.decayRunning());
        const QImage frame = spectrum.frameImage();
        const int bottomCell = 73;                                   // slot 1: the lowest row
        QCOMPARE(qAlpha(frame.pixel(0, bottomCell)), 0);             // left margin
        const QRgb lit = frame.pixel(2 + 3, bottomCell);             // column 0, inside its cell
        const QRgb unlit = frame.pixel(2 + 10 * 17 + 3, bottomCell); // column 17, silent
        QCOMPARE(qAlpha(unlit), 128);
        QVERIFY(qAlpha(lit) > qAlpha(unlit)); // the lit cell lies over the unlit one
        QVERIFY(QColor(lit).rgb() != QColor(unlit).rgb());
        QCOMPARE(qAlpha(frame.pixel(2 + 3, bottomCell - 3)), 0);            // the gap above the lowest cell
        QCOMPARE(qAlpha(frame.pixel(2 + 2, bottomCell)), 0);                // cells start 3 px into the column
        QCOMPARE(qAlpha(frame.pixel(spectrum.width() - 1, bottomCell)), 0); // right margin
    }

    void narrowWidgetDrawsNothing()
    {
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum, 17));
        spectrum.setLevel(100, 100, 100, 100, 100, 100, 100, 100, 100, 100);
        QTRY_VERIFY(spectrum.decayRunning());
        QVERIFY(allDark(spectrum.frameImage()));
        QImage shown(spectrum.size(), QImage::Format_ARGB32);
        shown.fill(Qt::transparent);
        spectrum.render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
        QVERIFY(allDark(shown));
    }

    // Inside a window the display paints opaquely from a grab of its parents: a frame repaints
    // none of them, and takes no new grab.
    void framesRepaintNothingBeneath()
    {
        Layers layers;
        layers.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layers.window));
        QTRY_COMPARE(layers.spectrum->beneathGrabs(), 1);
        QTRY_VERIFY(!layers.spectrum->updateTimer().isActive());
        PaintCounter beneath;
        for (QWidget* w :
             {static_cast<QWidget*>(&layers.window), static_cast<QWidget*>(layers.veil), layers.holder, layers.beside})
            w->installEventFilter(&beneath);
        PaintCounter frames;
        layers.spectrum->installEventFilter(&frames);
        layers.spectrum->setLevel(100, 20, 70, 0, 0, 50, 0, 0, 90, 10);
        QTRY_VERIFY(frames.paints >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(layers.spectrum->columnLevels() == Levels(18, 0), 10000);
        QTRY_VERIFY(!layers.spectrum->repaintRequested());
        QVERIFY(frames.paints > 1);
        QCOMPARE(beneath.paints, 0);
        QCOMPARE(layers.spectrum->beneathGrabs(), 1);
    }

    void looksAsDrawnOverItsParents_data()
    {
        QTest::addColumn<Levels>("bands");
        QTest::addColumn<bool>("veilChanges");
        QTest::newRow("dark") << Levels(10, 0) << false;
        QTest::newRow("lit") << Levels{100, 20, 70, 0, 0, 50, 0, 0, 90, 10} << false;
        QTest::newRow("lit, then the parent paints in another colour")
            << Levels{100, 20, 70, 0, 0, 50, 0, 0, 90, 10} << true;
    }

    // Pixel for pixel what the translucent frame gave over its repainted parents; a parent that
    // paints anew shows through at once.
    void looksAsDrawnOverItsParents()
    {
        QFETCH(Levels, bands);
        QFETCH(bool, veilChanges);
        Layers layers;
        layers.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&layers.window));
        QTRY_COMPARE(layers.spectrum->beneathGrabs(), 1);
        layers.spectrum->decayTimer().disconnect(); // the levels stay
        layers.spectrum->setLevel(bands[0], bands[1], bands[2], bands[3], bands[4], bands[5], bands[6], bands[7],
                                  bands[8], bands[9]);
        QTRY_VERIFY(!layers.spectrum->repaintRequested());
        if (veilChanges) {
            const QImage before = layers.shown();
            layers.veil->colour = QColor(0xef, 0xef, 0xdb, 0xbb);
            layers.veil->update();
            QTRY_COMPARE(layers.spectrum->beneathGrabs(), 2);
            QVERIFY(layers.shown() != before);
        }
        const QImage shown = layers.shown();
        QCOMPARE(shown, layers.expected());
    }

    // While the decay runs, the output holds the levels and the display takes them at its step:
    // one event starts it, the buffers after it wake nobody, and their levels still show. Once
    // dark, or for another receiver, the output posts again.
    void levelsWaitForTheDecayStepWithoutEvents()
    {
        LevelOnlyOutput output;
        SpectrumAnalyzer spectrum;
        QVERIFY(showSpectrum(spectrum));
        LevelEvents delivered;
        spectrum.installEventFilter(&delivered);
        output.setSpectrumReceiver(&spectrum);
        spectrum.setLevelSource(&output);

        output.postSpectrum({60, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTRY_VERIFY(spectrum.decayRunning());
        QCOMPARE(delivered.events, 1);
        for (int level : {70, 80, 90, 40, 20})
            output.postSpectrum({level, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTRY_VERIFY(spectrum.columnLevels().at(0) > 60); // the held 90, less its steps
        QCOMPARE(delivered.events, 1);

        QTRY_VERIFY_WITH_TIMEOUT(!spectrum.decayRunning(), 10000);
        output.postSpectrum({30, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTRY_COMPARE(delivered.events, 2);
        QTRY_VERIFY(spectrum.decayRunning());

        LevelEvents other;
        output.setSpectrumReceiver(&other);
        output.postSpectrum({50, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTRY_COMPARE(other.events, 1);
        PaintCounter steps; // the display's decay steps must not take the other's levels
        spectrum.installEventFilter(&steps);
        QTRY_VERIFY(steps.paints >= 2);
        output.postSpectrum({50, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        QTRY_COMPARE(other.events, 2);
        QCOMPARE(delivered.events, 2);
    }

    void eventsFromAnotherThreadArrive()
    {
        SpectrumAnalyzer spectrum;
        spectrum.resize(180, 74);
        QThread* feeder = QThread::create([&spectrum] {
            for (int i = 1; i <= 5; ++i)
                post(&spectrum, {i * 10, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        });
        feeder->start();
        QVERIFY(feeder->wait(5000));
        delete feeder;
        QTRY_COMPARE(spectrum.columnLevels().at(0), 50);
    }
};

HALVANA_TEST_MAIN_GUI(tst_spectrumAnalyzer)
#include "tst_spectrumAnalyzer.moc"
