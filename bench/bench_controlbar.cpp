// The player bar for bench/bench_controls.py: a real playerWidget, driven by lines on stdin, so
// that the bench can press its controls from outside and listen at the sink for the effect.
// Runs in a throw-away HOME with its own store, on $PULSE_SERVER. Commands, one a line:
//   file <path>        plays the file as a local recording (the audio player's play path)
//   station <url>      plays the URL as a station of the user's own
//   status             the bar's status text, after the seconds
//   volume <0..100>    moves the volume slider
//   mute | unmute      the mute button
//   pause | stop       the pause or stop button
//   quit
// Each answer is "ok <seconds> <took>": CLOCK_MONOTONIC (Python's time.monotonic) right before the
// control was pressed, and the seconds the press kept the window's thread. Prints figures only
// through the bench; asserts nothing.
#include "audio/FrontEndFixture.h"
#include "support/TestEnv.h"

#include "audio/audioPlayer.h"
#include "kit/customButton.h"
#include "kit/volumeSlider.h"
#include "shell/playerWidget.h"

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
double monotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
}

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    FrontEnd::freshStore(dir.path(), QStringLiteral("WAV"));

    QWidget window;
    window.resize(1100, 240);
    auto* bar = new playerWidget(&window);
    bar->setGeometry(0, 0, 1100, 240);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buf, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString cmd = line.section(QLatin1Char(' '), 0, 0);
            const QString arg = line.section(QLatin1Char(' '), 1);
            double at = monotonicSeconds();
            if (cmd == QLatin1String("file")) {
                const QDateTime start(QDate(2016, 5, 16), QTime(10, 0));
                const QString id = FrontEnd::addRecording("-1", "Sender", "Sendung", start, start.addSecs(60), 2);
                FrontEnd::addFileRow(id, arg, 1);
                at = monotonicSeconds();
                bar->player()->playlocalRecording(id, 0);
            } else if (cmd == QLatin1String("station")) {
                const QString id = FrontEnd::addOwnStation(QStringLiteral("Sender"), arg);
                at = monotonicSeconds();
                bar->player()->playChannel(id);
            } else if (cmd == QLatin1String("status")) {
                const auto* label = bar->findChild<QLabel*>(QStringLiteral("statusLabel"));
                std::printf("ok %.6f 0 %s\n", at, label ? qPrintable(label->text()) : "");
                std::fflush(stdout);
                continue;
            } else if (cmd == QLatin1String("volume")) {
                bar->findChild<volumeSlider*>(QStringLiteral("volumeSlider"))->setValue(arg.toInt());
            } else if (cmd == QLatin1String("mute") || cmd == QLatin1String("unmute")) {
                if (bar->isMuted() != (cmd == QLatin1String("mute")))
                    bar->findChild<customButton*>(QStringLiteral("muteBtn"))->click();
            } else if (cmd == QLatin1String("pause") || cmd == QLatin1String("stop")) {
                bar->findChild<customButton*>(cmd + QStringLiteral("Btn"))->click();
            } else if (cmd == QLatin1String("quit")) {
                app.quit();
            } else {
                std::printf("unknown %s\n", qPrintable(cmd));
                std::fflush(stdout);
                continue;
            }
            std::printf("ok %.6f %.6f\n", at, monotonicSeconds() - at);
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    const int rc = app.exec();
    delete bar;
    return rc;
}
