// Memory of the window process and its web helper processes across start splashes: before the
// first, after one and after twenty shown and closed, beside a bare web view loading the same
// page as often. Needs an X server: bash tests/support/run-xvfb.sh -- build/bench/bench_splashrss
#include "BenchSupport.h"

#include "app/gui/MyApplication.h"
#include "base/Clock.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "shell/splashScreen.h"
#include "support/TestPortal.h"

#include <QApplication>
#include <QDirIterator>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>
#include <functional>

namespace {
QString statField(const QString& pid, int index)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = f.readAll();
    // Fields after the command name, which may hold blanks, in brackets.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(rest.value(index - 3));
}

// This process and every process below it (the web engine's helpers).
QStringList processTree()
{
    QStringList tree{QString::number(QCoreApplication::applicationPid())};
    QHash<QString, QString> parent;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString pid = QFileInfo(it.next()).fileName();
        bool number = false;
        pid.toInt(&number);
        if (number)
            parent.insert(pid, statField(pid, 4));
    }
    for (int i = 0; i < tree.size(); ++i)
        for (auto p = parent.cbegin(); p != parent.cend(); ++p)
            if (p.value() == tree.at(i) && !tree.contains(p.key()))
                tree.append(p.key());
    return tree;
}

struct Reading
{
    long kb = 0;
    int processes = 0;
};

bool counted(const QString& pid)
{
    if (pid == QString::number(QCoreApplication::applicationPid()))
        return true;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QtWebEngine");
}

// This process and its web helpers (not the simulator, also a child).
Reading treeRss()
{
    Reading r;
    for (const QString& pid : processTree()) {
        if (!counted(pid))
            continue;
        const long kb = bench::procStatusKb(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
        if (kb > 0) {
            r.kb += kb;
            ++r.processes;
        }
    }
    return r;
}

// Lets closed pages' processes end before reading (at most a few seconds).
Reading settledRss(int processesBefore)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool settled = QTest::qWaitFor([&] { return treeRss().processes <= processesBefore; }, 5000);
    Q_UNUSED(settled) // a helper still ending is part of the reading
    return treeRss();
}

bool splashOnce(QWidget* host)
{
    gLastSplashTime = Clock::now().addSecs(-800);
    QPointer<splashScreen> splash = new splashScreen(host);
    if (!splash->isShowing())
        return false;
    QSignalSpy loaded(qobject_cast<QWebEngineView*>(splash->view()), &QWebEngineView::loadFinished);
    if (!loaded.wait(60000))
        return false;
    QSignalSpy destroyed(splash.data(), &QObject::destroyed);
    splash->closeByKey();
    return destroyed.wait(10000);
}

bool bareViewOnce(QWidget* host, const QUrl& page)
{
    auto* view = new QWebEngineView(host);
    view->resize(host->size());
    view->show();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->load(page);
    const bool ok = loaded.wait(60000);
    delete view;
    return ok;
}

void run(const char* name, QWidget* host, const std::function<bool(QWidget*)>& once, int baseProcesses)
{
    const Reading before = settledRss(baseProcesses);
    std::vector<Reading> after;
    for (int i = 1; i <= 20; ++i) {
        if (!once(host)) {
            std::printf("%-10s failed at round %d\n", name, i);
            return;
        }
        if (i == 1 || i == 10 || i == 20)
            after.push_back(settledRss(baseProcesses));
    }
    std::printf("%-10s before %6.1f MiB (%d proc)  after 1: %6.1f  after 10: %6.1f  after 20: %6.1f MiB (%d proc)"
                "  20 vs 1: %+5.1f MiB\n",
                name, bench::mib(before.kb), before.processes, bench::mib(after[0].kb), bench::mib(after[1].kb),
                bench::mib(after[2].kb), after[2].processes, bench::mib(after[2].kb - after[0].kb));
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    MyApplication::useRasterWindows();
    // Linux's standard logical DPI: every size as written at zoom 100.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    if (!splashScreen::webEngineRunsHere()) {
        std::printf("no web view here (platform %s); run under tests/support/run-xvfb.sh\n",
                    qPrintable(QGuiApplication::platformName()));
        return 0;
    }
    TestServer portal(QStringLiteral("portal_sim.py"));
    if (!TestPortal::start(portal)) {
        std::printf("portal simulator: %s\n", qPrintable(portal.errorText()));
        return 1;
    }
    Database::instance();

    QWidget host;
    host.resize(1000, 700);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host)) {
        std::printf("the window did not show\n");
        return 1;
    }
    const int baseProcesses = treeRss().processes;

    std::printf("RSS of this process and its web helpers (sum of VmRSS)\n");
    run("splash", &host, splashOnce, baseProcesses);
    const QUrl page = PortalUrl::page(QString::fromLatin1(splashScreen::pagePath));
    run(
        "bare view", &host, [&page](QWidget* h) { return bareViewOnce(h, page); }, baseProcesses);
    return 0;
}
