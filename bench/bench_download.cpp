// Episode downloads through the project's download path (manager, download thread, worker) from
// a local HTTP server (tools/file_server.py, bodies generated as they are sent), beside curl
// fetching the same files: peak and final resident memory and CPU. Prints figures; asserts
// nothing. Usage: bench_download [MB of the large file, default 150] [MB of each small one, default 30]
#include "BenchSupport.h"
#include "data/filedownloadManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {
struct Fetch
{
    bool ok = false;
    double cpu = 0;
    long peakKb = 0;  // this process's peak resident set during the download
    long afterKb = 0; // resident right after the result, the event loop run briefly
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

Fetch download(filedownloadManager& manager, const QString& url, const QString& tmp)
{
    Fetch f;
    QEventLoop loop;
    const auto conn = QObject::connect(&manager, &cloudRecordingManager::done, &loop, [&](QString, bool ok) {
        f.ok = ok;
        loop.quit();
    });
    bench::resetPeakRss();
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
    manager.startDownload(url);
    loop.exec();
    f.cpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    f.peakKb = bench::statusKb("VmHWM");
    QObject::disconnect(conn);
    spin(300); // the reply and the worker go with deleteLater
    f.afterKb = bench::rssKb();
    for (const QString& name : QDir(tmp).entryList({"dazivid_temp*"}, QDir::Files))
        QFile::remove(tmp + "/" + name);
    return f;
}

bench::ChildRun curl(const QString& url, const QString& tmp)
{
    const QString out = tmp + "/curl.out";
    const bench::ChildRun r = bench::runChild("curl", {"-s", "-f", "-o", out, url});
    QFile::remove(out);
    return r;
}
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    QCoreApplication app(argc, argv);
    const qint64 largeMb = argc > 1 ? qMax(1, atoi(argv[1])) : 150;
    const qint64 smallMb = argc > 2 ? qMax(1, atoi(argv[2])) : 30;
    const QString tmp = QDir::tempPath();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("python3", {QStringLiteral(HALVANA_SOURCE_DIR "/tools/file_server.py"), "--port", "0"});
    if (!server.waitForReadyRead(10000)) {
        std::printf("the file server did not start\n");
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    auto url = [port](qint64 mb, int n) {
        return QStringLiteral("http://127.0.0.1:%1/gen/%2.mp3?n=%3").arg(port).arg(mb << 20).arg(n);
    };

    filedownloadManager manager;
    spin(500);
    const long idleKb = bench::rssKb();
    std::printf("Downloads from a loopback server (generated bodies); this process idle: %.1f MiB resident\n\n",
                bench::mib(idleKb));

    // The first download sets up the network stack and the download thread: reported apart.
    const Fetch first = download(manager, url(1, 0), tmp);
    std::printf("first download (1 MB, sets up the network stack): %s, resident after %.1f MiB (+%.1f)\n\n",
                first.ok ? "ok" : "FAILED", bench::mib(first.afterKb), bench::mib(first.afterKb - idleKb));

    // Best CPU of three each (the machine may be busy with other work); the highest peak.
    const long beforeLargeKb = bench::rssKb();
    Fetch large;
    bench::ChildRun curlLarge;
    for (int i = 0; i < 3; ++i) {
        const Fetch f = download(manager, url(largeMb, 1 + i), tmp);
        if (i == 0 || (f.ok && f.cpu < large.cpu))
            large.cpu = f.cpu;
        large.ok = (i == 0 || large.ok) && f.ok;
        large.peakKb = qMax(large.peakKb, f.peakKb);
        const bench::ChildRun c = curl(url(largeMb, 4 + i), tmp);
        if (i == 0 || (c.ok && c.cpu < curlLarge.cpu))
            curlLarge.cpu = c.cpu;
        curlLarge.ok = (i == 0 || curlLarge.ok) && c.ok;
        curlLarge.peakRssKb = qMax(curlLarge.peakRssKb, c.peakRssKb);
    }
    std::printf("%lld MB episode, three times each (CPU: the best run; peak: the highest)\n", largeMb);
    std::printf("  halvana: %s, peak resident %.1f MiB (%+.1f MiB over idle, %+.1f over the resident before it), "
                "CPU %.3f s\n",
                large.ok ? "ok" : "FAILED", bench::mib(large.peakKb), bench::mib(large.peakKb - idleKb),
                bench::mib(large.peakKb - beforeLargeKb), large.cpu);
    std::printf("  curl:    %s, peak resident %.1f MiB (the whole process), CPU %.3f s\n",
                curlLarge.ok ? "ok" : "FAILED", bench::mib(curlLarge.peakRssKb), curlLarge.cpu);
    std::printf("  CPU ratio halvana/curl: %.2f\n\n", curlLarge.cpu > 0 ? large.cpu / curlLarge.cpu : 0.0);

    const long beforeKb = bench::rssKb();
    double cpu = 0, curlCpu = 0;
    long peakKb = 0, curlPeakKb = 0;
    int failed = 0, curlFailed = 0;
    for (int i = 0; i < 10; ++i) {
        const Fetch f = download(manager, url(smallMb, 20 + i), tmp);
        failed += f.ok ? 0 : 1;
        cpu += f.cpu;
        peakKb = qMax(peakKb, f.peakKb);
        const bench::ChildRun c = curl(url(smallMb, 20 + i), tmp);
        curlFailed += c.ok ? 0 : 1;
        curlCpu += c.cpu;
        curlPeakKb = qMax(curlPeakKb, c.peakRssKb);
    }
    spin(500);
    const long afterKb = bench::rssKb();
    std::printf("ten %lld MB episodes, one after the other\n", smallMb);
    std::printf(
        "  halvana: %d failed, resident before %.1f MiB, after %.1f MiB (%+.1f MiB), peak %.1f MiB, CPU %.3f s\n",
        failed, bench::mib(beforeKb), bench::mib(afterKb), bench::mib(afterKb - beforeKb), bench::mib(peakKb), cpu);
    std::printf("  curl:    %d failed, peak resident %.1f MiB per process, CPU %.3f s\n", curlFailed,
                bench::mib(curlPeakKb), curlCpu);
    std::printf("  CPU ratio halvana/curl: %.2f\n", curlCpu > 0 ? cpu / curlCpu : 0.0);
    std::printf("\ntargets: peak within 16 MiB of idle for the large episode, within 4 MiB after the ten, CPU "
                "within 2x curl's\n");
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
