// The spectrum display fed as the audio thread feeds it: ten levels posted every 20 ms.
// Prints its CPU time and paints per second beside a bare widget that is repainted on
// every such event, measured in the same run.
// Usage: bench_spectrum [seconds per phase, default 10]
#include "audio/SpectrumChangedEvent.h"
#include "kit/SpectrumAnalyzer.h"
#include "tests/support/PaintCounter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {
// What a widget costs without any drawing of its own: one repaint per level event.
class BareWidget : public QWidget
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() == SpectrumChangedEvent::EventType) {
            update();
            return true;
        }
        return QWidget::event(e);
    }
};

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Figures
{
    double cpu;
    double paintsPerSecond;
    int events;
};

Figures run(QWidget* widget, int seconds)
{
    widget->resize(360, 100);
    widget->show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    widget->installEventFilter(&counter);

    std::atomic<bool> stop{false};
    std::atomic<int> events{0};
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    std::thread feeder([&] {
        int tick = 0;
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            QList<int> levels;
            for (int b = 0; b < 10; ++b)
                levels << (tick * 7 + b * 13) % 101;
            QCoreApplication::postEvent(widget, new SpectrumChangedEvent(levels));
            ++events;
            ++tick;
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
    });
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    stop = true;
    feeder.join();
    QCoreApplication::removePostedEvents(widget, SpectrumChangedEvent::EventType);
    const double elapsed = wall.elapsed() / 1000.0;
    const Figures f{cpuSeconds() - cpuStart, counter.paints / elapsed, events.load()};
    widget->removeEventFilter(&counter);
    widget->hide();
    return f;
}
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    SpectrumAnalyzer spectrum;
    const Figures s = run(&spectrum, seconds);
    BareWidget bare;
    const Figures b = run(&bare, seconds);

    std::printf("spectrum display fed every 20 ms for %d s (%s)\n", seconds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-22s %10s %12s %10s\n", "widget", "events", "paints/s", "CPU s");
    std::printf("%-22s %10d %12.1f %10.3f\n", "SpectrumAnalyzer", s.events, s.paintsPerSecond, s.cpu);
    std::printf("%-22s %10d %12.1f %10.3f\n", "bare widget (peer)", b.events, b.paintsPerSecond, b.cpu);
    return 0;
}
