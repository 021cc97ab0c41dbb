// The player bar's play path on a station of the demo catalogue (tools/demo.py):
//  - time from playerWidget::playIndex to the first levels of the sound output, beside
//    audioPlayer::playChannel of the same station on a bare audio player, in the same run;
//  - this process's RSS after 1 and after 200 station switches through playIndex.
// Runs in a throw-away HOME with its own store, on the offscreen platform unless QT_QPA_PLATFORM is
// set; the sound output is the null output unless HALVANA_AUDIO is set. Prints figures; asserts nothing.
// Usage: bench_playpath [first-level runs per path, default 10] [switches, default 200]
#include "BenchSupport.h"

#include "audio/SpectrumChangedEvent.h"
#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "shell/playerWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {
const char* const kStation = "4701"; // the demo portal's station details answer with this one

// Notes when the first levels of a playback arrive.
class LevelWatch : public QObject
{
public:
    QElapsedTimer* clock = nullptr;
    QEventLoop* waiting = nullptr;
    qint64 firstNs = -1;
    bool event(QEvent* e) override
    {
        if (e->type() != SpectrumChangedEvent::EventType)
            return QObject::event(e);
        if (firstNs < 0 && clock) {
            firstNs = clock->nsecsElapsed();
            if (waiting)
                waiting->quit();
        }
        return true;
    }
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs start() and waits in an event loop (the splash's deferred deletion needs one) for the
// first levels; milliseconds, or -1 after 10 s.
template <typename Start>
double firstLevels(LevelWatch* watch, Start start)
{
    QElapsedTimer clock;
    QEventLoop loop;
    watch->firstNs = -1;
    watch->clock = &clock;
    watch->waiting = &loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.start();
    start();
    if (watch->firstNs < 0)
        loop.exec();
    watch->clock = nullptr;
    watch->waiting = nullptr;
    return watch->firstNs < 0 ? -1 : watch->firstNs / 1e6;
}

struct Stats
{
    std::vector<double> ms;
    int failed = 0;
    void add(double v)
    {
        if (v < 0)
            ++failed;
        else
            ms.push_back(v);
    }
    void print(const char* name)
    {
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) {
            std::printf("%-34s %10s %10s %10s %6d\n", name, "-", "-", "-", failed);
            return;
        }
        std::printf("%-34s %10.1f %10.1f %10.1f %6d\n", name, ms[ms.size() / 2], ms.front(), ms.back(), failed);
    }
};

QModelIndex stationRow()
{
    QModelIndex row;
    QEventLoop loop;
    QObject::connect(Database::instance(), &Database::stationDetailResp, &loop, [&](QModelIndex index) {
        row = index;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    Database::getStationDetails(QString::fromLatin1(kStation));
    if (!row.isValid())
        loop.exec();
    return row;
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    if (qEnvironmentVariableIsEmpty("HALVANA_AUDIO"))
        qputenv("HALVANA_AUDIO", "null");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int switches = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    // The demo catalogue: its portal simulator and stream server.
    QProcess demo;
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    demo.start(QStringLiteral("python3"), {QStringLiteral(HALVANA_SOURCE_DIR "/tools/demo.py"), "--port", "0"});
    QString port;
    if (demo.waitForStarted(5000)) {
        QElapsedTimer t;
        t.start();
        while (port.isEmpty() && t.elapsed() < 120000) {
            demo.waitForReadyRead(200);
            if (demo.canReadLine())
                port = QString::fromLatin1(demo.readLine().trimmed());
        }
    }
    if (port.toInt() <= 0) {
        std::printf("the demo portal did not start\n");
        return 1;
    }
    qputenv("HALVANA_PORTAL_URL", QByteArray("http://127.0.0.1:") + port.toLatin1());

    Database::instance();
    const QModelIndex station = stationRow();
    if (!station.isValid()) {
        std::printf("the demo station's details did not arrive\n");
        return 1;
    }

    QWidget window;
    window.resize(1100, 240);
    auto* bar = new playerWidget(&window);
    bar->setGeometry(0, 0, 1100, 240);
    window.show();
    LevelWatch barWatch;
    bar->soundOutput()->setSpectrumReceiver(&barWatch);

    audioPlayer bare;
    auto* bareOutput = new cWavOutput();
    bare.outputDevice = bareOutput;
    LevelWatch bareWatch;
    bareOutput->setSpectrumReceiver(&bareWatch);

    // Alternating, so both paths see the same machine and server.
    Stats viaBar;
    Stats viaPlayer;
    for (int i = 0; i < runs; ++i) {
        viaBar.add(firstLevels(&barWatch, [&] { bar->playIndex(station, QModelIndex()); }));
        bar->onStopBtn();
        waitMs(100);
        viaPlayer.add(firstLevels(&bareWatch, [&] { bare.playChannel(QString::fromLatin1(kStation)); }));
        bare.stop();
        waitMs(100);
    }
    std::printf("first levels at the sound output after a start of demo station %s (%s, %s output)\n", kStation,
                qPrintable(QGuiApplication::platformName()), qgetenv("HALVANA_AUDIO").constData());
    std::printf("%-34s %10s %10s %10s %6s\n", "path", "median ms", "min ms", "max ms", "failed");
    viaBar.print("playerWidget::playIndex");
    viaPlayer.print("audioPlayer::playChannel (peer)");
    bareOutput->setSpectrumReceiver(nullptr);

    // Switches: each is a new play request for the station while it plays.
    bar->onStopBtn();
    waitMs(200);
    const long before = bench::rssKb();
    Stats switchTimes;
    long afterOne = 0;
    for (int i = 0; i < switches; ++i) {
        switchTimes.add(firstLevels(&barWatch, [&] { bar->playIndex(station, QModelIndex()); }));
        if (i == 0) {
            waitMs(200);
            afterOne = bench::rssKb();
        }
    }
    bar->onStopBtn();
    waitMs(500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long afterAll = bench::rssKb();
    std::printf("RSS: %.1f MiB before, %.1f MiB after 1 switch, %.1f MiB after %d switches\n", bench::mib(before),
                bench::mib(afterOne), bench::mib(afterAll), switches);
    std::printf("%-34s %10s %10s %10s %6s\n", "switch", "median ms", "min ms", "max ms", "failed");
    switchTimes.print("playIndex while playing");

    bar->soundOutput()->setSpectrumReceiver(nullptr);
    delete bar;
    demo.terminate();
    demo.waitForFinished(10000);
    Database::destroyInstance();
    return 0;
}
