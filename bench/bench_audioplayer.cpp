// The playback and recording front end over a loopback stream (tools/stream_server.py):
//  - time from playChannel of a cached station to the first buffer at the sound output;
//  - CPU of a running planned recording (MP3 and WAV) of a real-time 128 kbit/s stream, beside
//    the ffmpeg command-line tool recording the same stream with -c copy for as long.
// Runs in a throw-away HOME with its own store; the sound output is the null output unless
// HALVANA_AUDIO is set otherwise. Prints figures; asserts nothing.
// Usage: bench_audioplayer [recording seconds, default 10] [first-buffer runs, default 10]
#include "BenchSupport.h"
#include "audio/audioPlayer.h"
#include "audio/cWavOutput.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
using bench::cpuSeconds;

// The sound output, noting when its first buffer arrives.
class TimedOutput : public cWavOutput
{
public:
    void AddData() override
    {
        // Empty calls don't count and later buffers leave the first time standing. The time is
        // taken before the base class handles the buffer, so its work is not in the figure.
        if (dataBytes > 0 && firstNs.load() < 0 && clock)
            firstNs = clock->nsecsElapsed();
        cWavOutput::AddData();
    }
    // Borrowed from the run that is being timed; while it is null nothing is recorded.
    QElapsedTimer* clock = nullptr;
    // Nanoseconds on that clock, or -1 until a buffer has come. Atomic, so firstBuffer can poll it
    // whichever thread AddData runs on.
    std::atomic<qint64> firstNs{-1};
};

// The loopback server as a child process that lives as long as this object, so an early return
// from main ends it too.
struct StreamServer
{
    QProcess process;
    int port = 0;
    bool start()
    {
        // Port 0 leaves the choice of a free port to the system; the server's first line of output
        // then tells which one it got.
        process.start("python3", {QStringLiteral(HALVANA_SOURCE_DIR "/tools/stream_server.py"), "--port", "0",
                                  "--fixtures", QStringLiteral(HALVANA_BUILD_DIR "/fixtures")});
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // Waits in 200 ms slices, up to 10 s, until a whole line is there. A line that is not a
        // number converts to 0 and counts as a failed start.
        while (t.elapsed() < 10000) {
            process.waitForReadyRead(200);
            if (process.canReadLine()) {
                port = process.readLine().trimmed().toInt();
                return port > 0;
            }
        }
        return false;
    }
    ~StreamServer()
    {
        process.terminate();
        process.waitForFinished(3000);
    }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
};

// Adds the URL as a user station and returns the id the player takes: the row id negated, so row 7
// becomes "-7". The highest id is the new row because nothing else writes to this store.
QString addOwnStation(const QString& url)
{
    Database::instance()->addUserStation("Bench", QString(), url, QString(), 0);
    QSqlQuery q("select max(id) from rdb_user_stations");
    q.next();
    return QString::number(-q.value(0).toLongLong());
}

// Waits with the event loop running, so timers, network replies and deferred deletions go on,
// which a plain sleep would hold up.
void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Sorts its own copy. With an even count it takes the upper of the two middle values: of 10 runs,
// the sixth smallest. Gives -1 when there are none.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void firstBuffer(const QString& station, int runs)
{
    // The first lookup caches the station.
    {
        QEventLoop loop;
        QObject::connect(Database::instance(), &Database::stationDetailResp, &loop, &QEventLoop::quit);
        // Ends the wait after 5 s if no response comes; the runs follow either way.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        Database::getStationDetails(station);
        loop.exec();
    }
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        audioPlayer ap;
        auto* out = new TimedOutput();
        ap.outputDevice = out;
        QElapsedTimer clock;
        out->clock = &clock;
        clock.start();
        ap.playChannel(station);
        // Keeps handling this thread's events while it waits. The time itself is noted in AddData,
        // so the pace of this polling does not blur it.
        while (out->firstNs.load() < 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // A run without a buffer within 10 s is only counted as failed and stays out of the
        // median, minimum and maximum.
        if (out->firstNs.load() < 0)
            ++failed;
        else
            ms.push_back(out->firstNs.load() / 1e6);
        ap.stop();
        // The clock is declared after the player and so is destroyed before it; a late buffer must
        // not reach it.
        out->clock = nullptr;
        waitMs(100);
    }
    std::printf("playChannel (cached station) to first buffer at the sound output: median %.1f ms, min %.1f ms, "
                "max %.1f ms over %zu runs (%d failed)\n",
                median(ms), ms.empty() ? -1.0 : *std::min_element(ms.begin(), ms.end()),
                ms.empty() ? -1.0 : *std::max_element(ms.begin(), ms.end()), ms.size(), failed);
}

// Inserts a recording that is already due, lets a new front end carry it out, and measures this
// process's CPU until the row's status shows the end.
void plannedRecording(const QString& station, const QString& format, int seconds, const QString& folder)
{
    settingsBase::setRecordingFileFormat(format);
    const QDateTime now = QDateTime::currentDateTime();
    QSqlQuery q;
    q.prepare("insert into localRecordings (status,channelId,channelName,startTime,endTime,title) "
              "values (0,:c,'Bench',:s,:e,:t)");
    q.bindValue(":c", station);
    // The start lies one second back so the recording is due at once: with 10 seconds the row
    // spans 11.
    q.bindValue(":s", now.addSecs(-1).toString("yyyyMMddhhmmss"));
    q.bindValue(":e", now.addSecs(seconds).toString("yyyyMMddhhmmss"));
    q.bindValue(":t", "Bench " + format);
    q.exec();
    const QString id = q.lastInsertId().toString();

    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer wall;
    wall.start();
    // On the heap because it deletes itself when done; the QPointer turns null then.
    QPointer<audioPlayer> ap = new audioPlayer();
    QEventLoop loop;
    // Ended once the row has its final status (the front end deletes itself right after).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QSqlQuery st;
        st.prepare("select status from localRecordings where id = :id");
        st.bindValue(":id", id);
        // Status 1 means still running, and any other value ends the wait. A failed query just
        // polls on, up to the limit of the length plus 15 s, so 25 s for a 10 s recording.
        if ((st.exec() && st.next() && st.value(0).toInt() != 1) || wall.elapsed() > (seconds + 15) * 1000)
            loop.quit();
    });
    poll.start(100);
    ap->startPlannedRecording(id);
    loop.exec();
    // Carries out pending deleteLater calls now, so the front end's teardown falls within the CPU
    // figure.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    const double w = wall.nsecsElapsed() / 1e9;
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*Bench*"}, QDir::Files))
        bytes += f.size();
    QSqlQuery s;
    s.prepare("select status from localRecordings where id = :id");
    s.bindValue(":id", id);
    s.exec();
    s.next();
    std::printf("planned recording %s: %.1f s wall, %.3f s CPU = %.2f %% of one core, %lld bytes, status %d\n",
                qPrintable(format), w, cpu, 100.0 * cpu / w, (long long)bytes, s.value(0).toInt());
    // Cleared so that the next format's byte count does not include these files.
    for (const QFileInfo& f : QDir(folder).entryInfoList({"*Bench*"}, QDir::Files))
        QFile::remove(f.filePath());
}

void ffmpegCopy(const QString& url, int seconds, const QString& folder)
{
    const QString out = folder + "/ffmpeg_copy.mp3";
    // Covers only children that have ended and been waited for, so the stream server, still
    // running, does not add to ffmpeg's figure.
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-i", url, "-c", "copy", "-t", QString::number(seconds), out});
    if (!p.waitForFinished((seconds + 30) * 1000)) {
        p.kill();
        p.waitForFinished();
        std::printf("ffmpeg -c copy: did not finish\n");
        return;
    }
    const double cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    const double w = wall.nsecsElapsed() / 1e9;
    std::printf("ffmpeg -c copy of the same stream: %.1f s wall, %.3f s CPU = %.2f %% of one core, %lld bytes\n", w,
                cpu, 100.0 * cpu / w, (long long)QFileInfo(out).size());
}
}

int main(int argc, char** argv)
{
    // Nothing of the user's: a throw-away HOME with its own store and log.
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    if (qEnvironmentVariableIsEmpty("HALVANA_AUDIO"))
        qputenv("HALVANA_AUDIO", "null");
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 and is raised to the minimum, here 2 seconds and below 1
    // run.
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    StreamServer server;
    if (!server.start()) {
        std::printf("stream server did not start\n");
        return 1;
    }
    const QString folder = home.path() + "/Aufnahmen";
    QDir().mkpath(folder);
    Database::instance();
    settingsBase::setRecordingFolder(folder);
    settingsBase::setRecordingAutoCut(0);
    PlayerDaemonBase::setLogFilePath(home.path() + "/daemon.log");

    const QString url = server.url("/stream/stream_10s_128k.mp3?pace=real");
    const QString station = addOwnStation(url);
    firstBuffer(station, runs);
    // One after the other, since the CPU figures are for the whole process and recordings side by
    // side would mix.
    plannedRecording(station, "MP3", seconds, folder);
    plannedRecording(station, "WAV", seconds, folder);
    ffmpegCopy(url, seconds, folder);
    // Closed while the application object still exists.
    Database::destroyInstance();
    return 0;
}
