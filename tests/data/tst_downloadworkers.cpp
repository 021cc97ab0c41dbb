#include "base/PlayerDaemonBase.h"
#include "data/DownloadStore.h"
#include "data/DownloadThreads.h"
#include "data/cloudrecordingWorker.h"
#include "data/filedownloadWorker.h"
#include "data/podcastWorker.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <unistd.h>

namespace {
// How long a test waits for a download's result: room for a slow two-core machine beside other
// work, no figure under test.
constexpr int kRoomMs = 120000;

// Bytes offset .. offset+size of the file server's /gen bodies.
QByteArray genSlice(qint64 offset, int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        const qint64 at = offset + i;
        // The shifted term makes neighbouring 256-byte blocks differ: offset 0 gives 0, offset 1
        // gives 7, and offset 256 gives 1793 & 0xff = 1 instead of 0 again. A block that is lost
        // or moved by 256 bytes therefore shows.
        b[i] = char((at * 7 + (at >> 8)) & 0xff);
    }
    return b;
}

QByteArray genBytes(int size)
{
    return genSlice(0, size);
}

// Whether the file holds exactly the first `size` bytes of a /gen body.
bool isGenBody(const QString& path, qint64 size)
{
    QFile f(path);
    // The size is compared first, so a file with extra bytes at its end fails although the loop
    // below would never read them.
    if (!f.open(QIODevice::ReadOnly) || f.size() != size)
        return false;
    // Compares in pieces of 1 MiB, the last one shorter, so even the 64 MiB episode is never held
    // in memory whole.
    for (qint64 at = 0; at < size; at += 1 << 20) {
        const int n = int(qMin<qint64>(1 << 20, size - at));
        if (f.read(n) != genSlice(at, n))
            return false;
    }
    return true;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second field of statm is the resident set in pages. With 4096-byte pages the factor is
    // 4, so 5000 pages are 20000 KiB.
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}
}

// Takes the workers' hand-overs and notes their order against the worker's result.
class StoreStandIn : public DownloadStore
{
    Q_OBJECT
public:
    QStringList events;
    QVariantList lastArgs;
    // Sticks at false once a hand-over arrives on a thread other than the one this object lives
    // on.
    bool onMainThread = true;

    // The workers get their URL and names from the test, so the three lookups just refuse.
    bool requestCloudRecordingDetails(const QString&) override { return false; }
    QModelIndex portalPodcastDetails(const QString&) override { return QModelIndex(); }
    QModelIndex subscribedPodcastDetails(const QString&) override { return QModelIndex(); }

    void saveRecordingAsLokal(QString recordingId, QString file) override
    {
        note(QStringLiteral("save"), {recordingId, file});
    }
    void addPodcastFolge(int podcastId, QString title, QString description, QString date, QString url, QString file,
                         qlonglong size) override
    {
        note(QStringLiteral("addPodcastFolge"), {podcastId, title, description, date, url, file, size});
    }

private:
    // Both hand-overs end here, so the thread check and the event order cover recordings and
    // episodes alike.
    void note(const QString& what, const QVariantList& args)
    {
        onMainThread = onMainThread && QThread::currentThread() == thread();
        events << what;
        lastArgs = args;
    }
};

class tst_downloadworkers : public QObject
{
    Q_OBJECT
    TestServer server{QStringLiteral("file_server.py")};
    QTemporaryDir tmp;
    QString dir;
    int dirCount = 0;
    QThread* lastThread = nullptr; // of the last worker run (download threads live on)

    // What one worker run reported. The handlers in run() fill it on the test's thread, so it
    // needs no lock.
    struct Run
    {
        QList<int> progress;
        QStringList results;
        int destroyed = 0;
    };

    // Runs the worker as the managers do: on a download thread, deleting itself at the end.
    // onProgress runs on this thread with each reported percentage.
    void run(cloudrecordingWorker* w, Run& r, StoreStandIn* store, int timeoutMs = kRoomMs,
             const std::function<void(int)>& onProgress = {})
    {
        // Set before the worker changes threads and starts, while no other thread can be using it.
        w->store = store;
        DownloadThreads::place(w);
        lastThread = w->thread();
        // The test object as context brings these signals over to the test's thread, as the worker
        // lives on another. The lambdas refer to r, which the wait below keeps in use until the
        // worker is gone.
        connect(w, &QObject::destroyed, this, [&r] { ++r.destroyed; });
        connect(w, &cloudrecordingWorker::progress, this, [&r, onProgress](QString, int p) {
            r.progress << p;
            if (onProgress)
                onProgress(p);
        });
        connect(w, &cloudrecordingWorker::ready, this, [&r, store](QString, QString result) {
            r.results << result;
            // Noted in the store's own list, so a "save" that came after the result would stand
            // behind "ready".
            if (store)
                store->events << QStringLiteral("ready");
        });
        // With the worker as context the call is made by the event loop of its download thread,
        // not by this one.
        QTimer::singleShot(0, w, &cloudrecordingWorker::startDownload);
        // Waits for the deletion as well as for the result; from here on w must not be touched.
        QTRY_VERIFY_WITH_TIMEOUT(r.results.size() == 1 && r.destroyed == 1, timeoutMs);
        // Lets a second result arrive, if there is one, before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(r.results.size(), 1);
    }
    // The pattern must keep its %1: the worker puts the suffix there, which is empty for the first
    // try and _01, _02 and so on after that.
    cloudrecordingWorker* worker(const QString& path, const QString& pattern)
    {
        auto* w = new cloudrecordingWorker();
        w->url = server.url(path).toString();
        w->fileName = pattern;
        w->id = QStringLiteral("rec1");
        return w;
    }
    QString logPath() const { return tmp.filePath(QStringLiteral("daemon.log")); }
    // What the workers logged from a byte offset on, or the last of it for a failure's message.
    QString logText(qint64 from = -1) const
    {
        // Offset 0 or more reads everything from there on; the default of -1 skips the seek and
        // returns the last 4000 bytes.
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly) || (from >= 0 && !log.seek(from)))
            return QString();
        const QByteArray text = log.readAll();
        return QString::fromUtf8(from >= 0 ? text : text.right(4000));
    }
    QStringList files() const
    {
        // QDir::System also lists symbolic links whose target is missing, which QDir::Files alone
        // would leave out.
        return QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        PlayerDaemonBase::setLogFilePath(logPath());
    }
    void init()
    {
        // The counter makes a new folder for each data row, so files() shows what one download
        // left behind.
        dir = tmp.filePath(QStringLiteral("d%1").arg(++dirCount));
        QVERIFY(QDir().mkpath(dir));
    }

    void progressAndContent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("lengthKnown");
        QTest::newRow("with length") << "/gen/400000.mp3?slow=0.01&chunk=8192" << 400000 << true;
        // At this size no progress is expected at all, see the branch for 20000 bytes and less
        // below.
        QTest::newRow("small file") << "/gen/20000.mp3" << 20000 << true;
        // Without a length no percentage can be worked out. The row after this one reaches the
        // same state through chunked transfer.
        QTest::newRow("no length") << "/gen/400000.mp3?nolength=1&slow=0.01&chunk=8192" << 400000 << false;
        QTest::newRow("chunked") << "/gen/400000.mp3?chunked=1&slow=0.01&chunk=8192" << 400000 << false;
        QTest::newRow("redirect followed") << "/redirect?to=/gen/60000.mp3&hops=2" << 60000 << true;
        // The hops' own lengths say nothing of the file, be they longer or shorter than it.
        QTest::newRow("redirects with bodies of their own")
            << "/redirect?to=/gen/60000.mp3&hops=3&body=100000" << 60000 << true;
        // The target's own query is percent-encoded, so slow and chunk reach the /gen address
        // instead of being read as parameters of the redirect.
        QTest::newRow("redirects with short bodies to a large file")
            << "/redirect?to=/gen/400000.mp3%3Fslow%3D0.01%26chunk%3D8192&hops=2&body=7" << 400000 << true;
        QTest::newRow("relative redirects") << "/redirect?to=/gen/60000.mp3&hops=2&rel=1" << 60000 << true;
    }
    void progressAndContent()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(bool, lengthKnown);
        StoreStandIn store;
        Run r;
        run(worker(path, dir + QStringLiteral("/Sendung%1.mp3")), r, &store);
        QVERIFY2(r.results.first() == QStringLiteral("ok"), qPrintable(logText()));
        // The exact listing also shows that no temporary file was left beside the result.
        QCOMPARE(files(), QStringList{QStringLiteral("Sendung.mp3")});
        QFile f(dir + QStringLiteral("/Sendung.mp3"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == genBytes(size));
        if (size <= 20000) {
            QVERIFY(r.progress.isEmpty());
        } else if (!lengthKnown) {
            // A single 0 tells that the download runs; no further figure follows while the total
            // is unknown.
            QCOMPARE(r.progress, QList<int>{0});
        } else {
            QVERIFY(!r.progress.isEmpty());
            for (int i = 1; i < r.progress.size(); ++i)
                QVERIFY2(r.progress[i] > r.progress[i - 1], "progress only grows");
            QVERIFY(r.progress.last() <= 100);
        }
        QCOMPARE(store.events, (QStringList{QStringLiteral("save"), QStringLiteral("ready")}));
        // The store receives the name actually used, with the placeholder already filled.
        QCOMPARE(store.lastArgs, (QVariantList{QStringLiteral("rec1"), dir + QStringLiteral("/Sendung.mp3")}));
        QVERIFY(store.onMainThread);
    }

    void failuresLeaveNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("logged"); // the reason the log gives, a pattern
        // Qt reports a reset or an early close as an error, or at some moments as the end of the body:
        // then the length check tells.
        const QString shortBody =
            QStringLiteral("download (failed, .*|incomplete, the connection ended after \\d+ bytes)");
        QTest::newRow("reset mid-file") << "/gen/300000.mp3?reset=100000" << shortBody;
        QTest::newRow("closed mid-file") << "/gen/300000.mp3?cut=100000" << shortBody;
        QTest::newRow("404") << "/status/404"
                             << "download failed, .* \\(HTTP 404\\)";
        QTest::newRow("500") << "/status/500"
                             << "download failed, .* \\(HTTP 500\\)";
        // 60 hops must end in failure while everyHopAskedOnce() needs 40 to succeed, so a limit on
        // redirects has to lie between the two.
        QTest::newRow("redirect loop") << "/redirect?to=/gen/100&hops=60"
                                       << "download failed, ";
    }
    void failuresLeaveNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, logged);
        // The log is shared by all tests. Remembering its size lets the pattern match nothing but
        // what this run adds.
        const qint64 logStart = QFileInfo(logPath()).size();
        StoreStandIn store;
        Run r;
        run(worker(path, dir + QStringLiteral("/x%1.mp3")), r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("failed"));
        QCOMPARE(files(), QStringList());
        // The result is reported, but nothing is handed to the store.
        QCOMPARE(store.events, QStringList{QStringLiteral("ready")});
        const QString added = logText(logStart);
        QVERIFY2(added.contains(QRegularExpression(logged)), qPrintable(QStringLiteral("logged: ") + added));
    }

    // Behind a chain of redirects (an episode behind a tracker or two is the common case) every hop
    // is asked once, its answer goes nowhere, and the file is the last answer's body, judged whole
    // by that answer's own length. Qt 5, following redirects itself, now and then asked a finished
    // hop again, and that answer's headers could land on the download after the redirect had
    // cleared them, the hop's Content-Length then standing for the file's.
    void everyHopAskedOnce()
    {
        // 40 hops in each of 4 downloads make 160 requests to /redirect and 4 to the file; one
        // repeated hop would raise the first figure.
        const int hops = 40;
        const int downloads = 4;
        server.get(QStringLiteral("/control/reset"));
        for (int n = 0; n < downloads; ++n) {
            StoreStandIn store;
            Run r;
            // The number is joined in by hand because arg() on the whole pattern would use up the
            // %1 meant for the worker. Each hop sends 6 bytes, so a hop's length taken for the
            // file's would clash with 60000.
            run(worker(QStringLiteral("/redirect?to=/gen/60000.mp3&body=6&hops=%1").arg(hops),
                       dir + QStringLiteral("/Folge") + QString::number(n) + QStringLiteral("%1.mp3")),
                r, &store);
            QVERIFY2(r.results.first() == QStringLiteral("ok"), qPrintable(logText()));
            QVERIFY(isGenBody(dir + QStringLiteral("/Folge%1.mp3").arg(n), 60000));
        }
        const QJsonObject counts = QJsonDocument::fromJson(server.get(QStringLiteral("/control/counts"))).object();
        QCOMPARE(counts.value(QStringLiteral("/redirect")).toInt(), hops * downloads);
        QCOMPARE(counts.value(QStringLiteral("/gen/60000.mp3")).toInt(), downloads);
    }

    void nonHttpAddressRefused()
    {
        QFile secret(tmp.filePath(QStringLiteral("secret.txt")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private");
        secret.close();
        StoreStandIn store;
        Run r;
        auto* w = worker(QString(), dir + QStringLiteral("/y%1.mp3"));
        // The file exists and can be read, so the address's scheme is the one reason left for the
        // download to fail.
        w->url = QUrl::fromLocalFile(secret.fileName()).toString();
        run(w, r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("failed"));
        QCOMPARE(files(), QStringList());
    }

    void freeNameSuffix_data()
    {
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain name free") << 0 << "Folge.mp3";
        QTest::newRow("plain taken") << 1 << "Folge_01.mp3";
        // Ten taken names are the plain one and _01 to _09, so the count has to go on to two full
        // digits.
        QTest::newRow("plain and _01.._09 taken") << 10 << "Folge_10.mp3";
        QTest::newRow("up to _10 taken") << 11 << "Folge_11.mp3";
    }
    void freeNameSuffix()
    {
        QFETCH(int, taken);
        QFETCH(QString, expected);
        for (int n = 0; n < taken; ++n) {
            // nameSuffix(0) is empty and nameSuffix(1) is "_01". The expected names are written
            // out in the data rows, so a changed suffix format would not pass unnoticed.
            QFile f(dir + QStringLiteral("/Folge") + cloudrecordingWorker::nameSuffix(n) + QStringLiteral(".mp3"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        StoreStandIn store;
        Run r;
        run(worker(QStringLiteral("/gen/30000.mp3"), dir + QStringLiteral("/Folge%1.mp3")), r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("ok"));
        QCOMPARE(store.lastArgs.value(1).toString(), dir + QLatin1Char('/') + expected);
        QCOMPARE(QFileInfo(dir + QLatin1Char('/') + expected).size(), 30000);
        // The files that were there first must keep their content: a taken name is passed over,
        // not overwritten.
        for (int n = 0; n < taken; ++n) {
            QFile f(dir + QStringLiteral("/Folge") + cloudrecordingWorker::nameSuffix(n) + QStringLiteral(".mp3"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep"));
        }
    }

    void danglingSymlinkNeverFollowed()
    {
        const QString target = tmp.filePath(QStringLiteral("elsewhere.mp3"));
        // The link's target does not exist, so an existence check that follows links would call
        // the name free, and opening it for writing would create the file elsewhere.
        QVERIFY(QFile::link(target, dir + QStringLiteral("/Link.mp3")));
        StoreStandIn store;
        Run r;
        run(worker(QStringLiteral("/gen/1000.mp3"), dir + QStringLiteral("/Link%1.mp3")), r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("ok"));
        QVERIFY(!QFile::exists(target));
        // The link counts as a taken name, so the download moves on to the next suffix.
        QCOMPARE(QFileInfo(dir + QStringLiteral("/Link_01.mp3")).size(), 1000);
    }

    void targetCannotBeOpened()
    {
        server.get(QStringLiteral("/control/reset"));
        StoreStandIn store;
        Run r;
        // The folder is not created by the worker, so opening the file has to fail.
        const QString pattern = dir + QStringLiteral("/missing/folder/z%1.mp3");
        run(worker(QStringLiteral("/gen/50000.mp3"), pattern), r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("failed"));
        QCOMPARE(store.events, QStringList{QStringLiteral("ready")});
        QFile log(PlayerDaemonBase::logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The text stops at the bracket because the reason after it comes from the system. The
        // name is logged with its placeholder filled.
        QVERIFY(log.readAll().contains(("unable to open " + dir + "/missing/folder/z.mp3 (").toUtf8()));
        const QJsonObject counts = QJsonDocument::fromJson(server.get(QStringLiteral("/control/counts"))).object();
        // No request was sent: the file is opened before anything is asked of the server.
        QCOMPARE(counts.value(QStringLiteral("/gen/50000.mp3")).toInt(), 0);
    }

    void stalledDownloadFails()
    {
        // The limit is static and holds for all workers. One second is far below the three-second
        // pause of the first download.
        cloudrecordingWorker::setStallTimeoutMs(1000);
        StoreStandIn store;
        Run r;
        // Data first, then a pause longer than the stall limit.
        run(worker(QStringLiteral("/gen/90000.mp3?slow=3&chunk=45000"), dir + QStringLiteral("/s%1.mp3")), r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("failed"));
        QCOMPARE(files(), QStringList());
        // A slow download that keeps sending does not stall, however long it takes in total.
        Run r2;
        // Six chunks with gaps of 0.4 s take about two seconds, twice the limit in total, yet no
        // single gap reaches it. The limit must thus count from the last data, not from the start.
        run(worker(QStringLiteral("/gen/90000.mp3?slow=0.4&chunk=15000"), dir + QStringLiteral("/t%1.mp3")), r2,
            &store);
        // Set back for the tests that follow, which share the static value.
        cloudrecordingWorker::setStallTimeoutMs(60000);
        QCOMPARE(r2.results.first(), QStringLiteral("ok"));
        QCOMPARE(QFileInfo(dir + QStringLiteral("/t.mp3")).size(), 90000);
    }

    void podcastEpisodeRegisteredBeforeResult()
    {
        StoreStandIn store;
        Run r;
        auto* w = new podcastWorker();
        w->url = server.url(QStringLiteral("/gen/123457.mp3")).toString();
        w->fileName = dir + QStringLiteral("/2024-03-02_Folge 12%1.mp3");
        w->id = QStringLiteral("17|2");
        // The worker takes the podcast's number from this field; the id with the bar is the key
        // reported with the result.
        w->podcastId = 17;
        w->episodeTitle = QStringLiteral("Folge 12");
        w->episodeDescription = QStringLiteral("Beschreibung");
        w->episodeDate = QStringLiteral("2024-03-02");
        run(w, r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("ok"));
        QCOMPARE(store.events, (QStringList{QStringLiteral("addPodcastFolge"), QStringLiteral("ready")}));
        // The episode's own fields pass through unchanged, the URL included, and the size is that
        // of the finished file.
        QCOMPARE(store.lastArgs,
                 (QVariantList{17, QStringLiteral("Folge 12"), QStringLiteral("Beschreibung"),
                               QStringLiteral("2024-03-02"), server.url(QStringLiteral("/gen/123457.mp3")).toString(),
                               dir + QStringLiteral("/2024-03-02_Folge 12.mp3"), qint64(123457)}));
    }

    // A large episode keeps the process's memory flat while the file grows, also while the
    // download thread is held up (as behind a slow disk); the file is the server's byte for byte,
    // and a connection cut mid-way leaves no file under the final name.
    void largeEpisodeInBoundedMemory_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("complete") << false;
        QTest::newRow("connection reset mid-way") << true;
    }
    void largeEpisodeInBoundedMemory()
    {
        QFETCH(bool, cutOff);
        const qint64 size = 64 << 20;
        {
            // The process's first download sets up the network stack once; that is not per file.
            StoreStandIn warmStore;
            Run warm;
            run(worker(QStringLiteral("/gen/300000.mp3"), dir + QStringLiteral("/warm%1.mp3")), warm, &warmStore);
            QFile::remove(dir + QStringLiteral("/warm.mp3"));
        }
        StoreStandIn store;
        // Measured after the warm-up, so the growth below is the large download's own.
        const long startKb = residentKb();
        long peakKb = startKb;
        qint64 lastSize = 0;
        int growingSamples = 0;
        const QString target = dir + QStringLiteral("/2024-03-02_Lang.mp3");
        QTimer sampler;
        // Runs on the test's thread while run() waits in its event loop. The size is read under
        // the final name, so the file has to grow there during the download.
        connect(&sampler, &QTimer::timeout, this, [&] {
            peakKb = qMax(peakKb, residentKb());
            const qint64 now = QFileInfo(target).size();
            if (now > lastSize)
                ++growingSamples;
            lastSize = qMax(lastSize, now);
        });
        sampler.start(20);

        // 67108864 bytes at 33554432 per second take two seconds. The reset after 40000000 bytes
        // comes at about 60 percent, well after the hold-up that starts at 20.
        auto* w = new podcastWorker();
        // 32 MiB/s: two seconds of data, with a one-second hold-up of the download thread between.
        w->url = server
                     .url(QStringLiteral("/gen/%1.mp3?rate=33554432%2")
                              .arg(size)
                              .arg(cutOff ? QStringLiteral("&reset=40000000") : QString()))
                     .toString();
        w->fileName = dir + QStringLiteral("/2024-03-02_Lang%1.mp3");
        w->id = QStringLiteral("17|0");
        w->podcastId = 17;
        bool held = false;
        Run r;
        run(w, r, &store, 60000, [&](int percent) {
            // Later percentages also pass the threshold, so the flag keeps the hold-up to a single
            // one.
            if (held || percent < 20)
                return;
            held = true;
            // It has no parent, as an object with one cannot be moved to another thread. The
            // queued call then sleeps in the download thread's event loop and blocks the worker
            // there, and the object is deleted on that same thread.
            auto* blocker = new QObject();
            blocker->moveToThread(lastThread);
            QMetaObject::invokeMethod(
                blocker,
                [blocker] {
                    QThread::msleep(1000);
                    blocker->deleteLater();
                },
                Qt::QueuedConnection);
        });
        sampler.stop();
        QVERIFY(held);
        // Shows that the peak was sampled during the transfer and not just before or after it.
        QVERIFY2(growingSamples >= 5, "sampled while the file grew");
        qInfo("resident memory: %ld KiB at the start, %+ld KiB at the peak", startKb, peakKb - startKb);
#if defined(__SANITIZE_ADDRESS__) || defined(HALVANA_TEST_UNDER_SANITIZERS)
        qInfo("resident memory not checked under AddressSanitizer (its quarantine keeps freed memory)");
#else
        // In the one-second hold-up the server could send 32 MiB, twice the growth allowed here,
        // so a worker that let the data pile up in memory would fail.
        QVERIFY2(peakKb - startKb <= 16 * 1024,
                 qPrintable(QStringLiteral("resident grew by %1 KiB").arg(peakKb - startKb)));
#endif
        if (cutOff) {
            QCOMPARE(r.results.first(), QStringLiteral("failed"));
            QVERIFY(!QFile::exists(target));
            QCOMPARE(files(), QStringList());
            QCOMPARE(store.events, QStringList{QStringLiteral("ready")});
        } else {
            QCOMPARE(r.results.first(), QStringLiteral("ok"));
            QVERIFY(isGenBody(target, size));
            QCOMPARE(store.lastArgs.value(6).toLongLong(), size);
            // Frees the 64 MiB at once; the temporary folder would otherwise keep them until the
            // end of the run.
            QVERIFY(QFile::remove(target));
        }
    }

    // Downloads share a few long-lived threads: later ones start none.
    void downloadThreadsAreReused()
    {
        StoreStandIn store;
        Run first;
        run(worker(QStringLiteral("/gen/1000.mp3"), dir + QStringLiteral("/a%1.mp3")), first, &store);
        // Read after the first download, which may itself have started a thread; the three that
        // follow must not add one.
        const int threads = DownloadThreads::threadCount();
        QVERIFY(threads >= 1);
        for (int i = 0; i < 3; ++i) {
            Run r;
            run(worker(QStringLiteral("/gen/1000.mp3"), dir + QStringLiteral("/a%1.mp3")), r, &store);
            QCOMPARE(r.results.first(), QStringLiteral("ok"));
        }
        QCOMPARE(DownloadThreads::threadCount(), threads);
        // All four downloads use the same pattern, giving a.mp3 and a_01.mp3 to a_03.mp3.
        QCOMPARE(files().size(), 4);
    }

    void plainFileOnlyReports()
    {
        StoreStandIn store;
        Run r;
        auto* w = new filedownloadWorker();
        w->url = server.url(QStringLiteral("/gen/5000.bin")).toString();
        w->fileName = dir + QStringLiteral("/dazivid_temp%1.bin");
        w->id = QStringLiteral("file");
        run(w, r, &store);
        QCOMPARE(r.results.first(), QStringLiteral("ok"));
        // A store is set, yet this kind of worker hands nothing over to it: the result is the one
        // event.
        QCOMPARE(store.events, QStringList{QStringLiteral("ready")});
        QCOMPARE(QFileInfo(dir + QStringLiteral("/dazivid_temp.bin")).size(), 5000);
    }
};

HALVANA_TEST_MAIN_CORE(tst_downloadworkers)
#include "tst_downloadworkers.moc"
