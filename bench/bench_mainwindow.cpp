// Start-up of the main window beside a bare QMainWindow, in one run: time from construction
// to the first frame painted at full opacity, and the resident memory after start-up.
// Each window starts in a child process of its own (fresh HOME, offscreen), so the figures
// do not share caches.
// Usage: bench_mainwindow [rounds, default 3]
#include "app/gui/MyApplication.h"
#include "base/ProgramFonts.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "shell/PlayerMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// Resident memory is the second field of statm, counted in pages; the factor 4 holds for 4 KiB
// pages, so 25000 pages give 100000 KiB. Returns -1 if the file can't be opened.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLong() * 4;
}

// Waits for the first paint of the window after `ready` holds.
class FramePainted : public QObject
{
public:
    std::function<bool()> ready;
    QEventLoop loop;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The filter runs before the window handles the event, so the quit goes through a zero
        // timer and takes effect once this paint has been delivered. Paints while ready() is still
        // false don't count.
        if (e->type() == QEvent::Paint && ready())
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        return false;
    }
};

int child(int argc, char** argv, bool full)
{
    MyApplication::useRasterWindows();
    MyApplication app(argc, argv);
    // Read once the application object exists, so the growth printed later covers the window and,
    // for the full run, the fonts and settings loaded below.
    const long baseKiB = residentKiB();
    if (full) {
        // A later start that asks the portal nothing.
        ProgramFonts::load();
        settingsBase::setClientId(QStringLiteral("1"));
        Database::SetDBSettings(QStringLiteral("firstRun"), QStringLiteral("---"));
        settingsBase::setUpdateInfo(false);
    }
    // Started after the fonts and settings are in place, so the time covers only construction,
    // show and painting.
    QElapsedTimer clock;
    clock.start();
    QMainWindow* window = full ? new PlayerMain(nullptr) : new QMainWindow;
    if (!full)
        window->resize(800, 600);
    FramePainted frame;
    frame.ready = [window] { return window->windowOpacity() >= 1.0; };
    window->installEventFilter(&frame);
    window->show();
    // Upper limit on the wait: without a paint at full opacity the loop ends here and the figure
    // printed is about 20000 ms.
    QTimer::singleShot(20000, &frame.loop, &QEventLoop::quit);
    frame.loop.exec();
    const qint64 ms = clock.elapsed();
    // Let the start-up's timers run out before the memory is read.
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    // runChild splits this line at the spaces and expects exactly three fields: milliseconds, RSS
    // and growth.
    std::printf("%lld %ld %ld\n", static_cast<long long>(ms), residentKiB(), residentKiB() - baseKiB);
    delete window;
    return 0;
}

// Runs this same executable as the child and reads its figures from standard output. The out
// parameters are written only on success. home is declared before the process, so it is destroyed
// after it and the directory outlives the child.
bool runChild(const QString& mode, qint64* ms, long* rss, long* grown)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    // Standard error goes straight to the terminal, leaving only the child's standard output to
    // parse.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    // 60 s leaves room for the child's own waits of up to 20 s and 1.5 s.
    if (!p.waitForFinished(60000))
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    // A child that ends before printing leaves empty output, which splits into one field and is
    // refused here.
    if (f.size() != 3)
        return false;
    *ms = f[0].toLongLong();
    *rss = f[1].toLong();
    *grown = f[2].toLong();
    return true;
}
}

int main(int argc, char** argv)
{
    // Decided before any application object is made, since a process may hold only one and the
    // child creates its own.
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, qstrcmp(argv[2], "main") == 0);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    std::printf("%-12s %5s %12s %10s %12s\n", "window", "round", "first frame", "RSS KiB", "grown KiB");
    for (int round = 1; round <= rounds; ++round) {
        // Both windows are started in each round, so a change in machine load over the run affects
        // both.
        for (const char* mode : {"bare", "main"}) {
            qint64 ms = 0;
            long rss = 0;
            long grown = 0;
            if (!runChild(QString::fromLatin1(mode), &ms, &rss, &grown)) {
                std::fprintf(stderr, "%s window did not start\n", mode);
                return 1;
            }
            std::printf("%-12s %5d %9lld ms %10ld %12ld\n", qstrcmp(mode, "main") == 0 ? "PlayerMain" : "QMainWindow",
                        round, static_cast<long long>(ms), rss, grown);
        }
    }
    std::printf("PlayerMain's first full-opacity frame includes its 500 ms start-up delay.\n");
    return 0;
}
