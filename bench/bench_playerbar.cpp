// The player bar while it shows a real-time 128 kbit/s stream from the loopback stream server:
// the GUI thread's CPU per second and the mean cost of one repaint of the level display, beside
// the same playback through a bare audioPlayer (no bar, no display) in the same run.
// Runs in a throw-away HOME with its own store; the sound output is the null output unless
// HALVANA_AUDIO is set otherwise. Prints figures; asserts nothing.
// Usage: bench_playerbar [seconds per run, default 30]
#include "support/TestEnv.h"
#include "support/TestServer.h"

#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "data/Database.h"
#include "kit/SpectrumAnalyzer.h"
#include "shell/playerWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Times the paint events of the level display by delivering them itself.
class PaintTimer : public QObject
{
public:
    int paints = 0;
    qint64 nanos = 0;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || inside)
            return false;
        inside = true;
        QElapsedTimer t;
        t.start();
        static_cast<SpectrumAnalyzer*>(watched)->event(e);
        nanos += t.nsecsElapsed();
        ++paints;
        inside = false;
        return true;
    }

private:
    bool inside = false;
};

struct Figures
{
    bool playing = false;
    double cpuMsPerSecond = 0;
    int paints = 0;
    double meanPaintMs = 0;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts the stream, waits until it plays, then measures for `seconds`.
Figures measure(audioPlayer* player, const QString& url, int seconds, PaintTimer* paints)
{
    Figures f;
    QEventLoop started;
    QObject::connect(player, &audioPlayer::timeChanged, &started, [&](int position, int) {
        if (position >= 1)
            started.quit();
    });
    QTimer::singleShot(15000, &started, &QEventLoop::quit);
    player->playExternUrl(Database::instance()->getIndexFromExternUrl(QStringLiteral("Bench"), url));
    started.exec();
    f.playing = player->player != nullptr;
    if (paints) {
        paints->paints = 0;
        paints->nanos = 0;
    }
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double cpu = threadCpuSeconds() - cpu0;
    f.cpuMsPerSecond = cpu * 1000.0 / (double(wall.elapsed()) / 1000.0);
    if (paints) {
        f.paints = paints->paints;
        f.meanPaintMs = paints->paints ? double(paints->nanos) / 1e6 / paints->paints : 0;
    }
    player->stop();
    return f;
}
}

int main(int argc, char** argv)
{
    TestEnv::setUp();
    if (qEnvironmentVariableIsEmpty("HALVANA_AUDIO"))
        qputenv("HALVANA_AUDIO", "null");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;

    TestServer stream(QStringLiteral("stream_server.py"));
    if (!stream.start()) {
        std::fprintf(stderr, "stream server did not start: %s\n", qPrintable(stream.errorText()));
        return 1;
    }
    const QString url = stream.url(QStringLiteral("/stream/stream_10s_128k.mp3?metaint=8192")).toString();

    QWidget window;
    window.resize(1100, 240);
    auto* bar = new playerWidget(&window);
    bar->setGeometry(0, 0, 1100, 240);
    window.show();
    PaintTimer barPaints;
    bar->spectrumAnalyzer()->installEventFilter(&barPaints);
    const Figures withBar = measure(bar->player(), url, seconds, &barPaints);
    delete bar;
    window.hide();

    audioPlayer bare;
    bare.outputDevice = new cWavOutput();
    const Figures peer = measure(&bare, url, seconds, nullptr);

    std::printf("player bar showing a 128 kbit/s stream for %d s (%s, %s output)\n", seconds,
                qPrintable(QGuiApplication::platformName()), qgetenv("HALVANA_AUDIO").constData());
    std::printf("%-26s %8s %16s %12s %16s\n", "run", "playing", "GUI CPU ms/s", "paints", "mean paint ms");
    std::printf("%-26s %8s %16.2f %12d %16.3f\n", "player bar", withBar.playing ? "yes" : "no", withBar.cpuMsPerSecond,
                withBar.paints, withBar.meanPaintMs);
    std::printf("%-26s %8s %16.2f %12s %16s\n", "bare audioPlayer (peer)", peer.playing ? "yes" : "no",
                peer.cpuMsPerSecond, "-", "-");
    return 0;
}
