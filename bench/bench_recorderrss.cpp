// The recorder's memory over many podcast cycles: 30 subscribed podcasts whose covers are
// 1400 px pictures, refreshed cycle after cycle as the recorder does every twelve hours (the
// step shortened), against the portal simulator and the file server of tools/.
// Prints per cycle the process's resident memory, the rows of the store's two podcast detail
// models and the bytes in the image cache; beside them, as the peer, what the detail rows and
// decoded covers of all cycles so far would hold if every lookup kept its own (the bytes one
// cycle brings in, summed). Runs in a throw-away HOME. Asserts nothing.
// Usage: bench_recorderrss [cycles, default 50] [podcasts, default 30]
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/ImageManager.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "service/PodcastRefresh.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {
// A tools/ server started on a free port (its first stdout line).
struct ToolServer
{
    QProcess process;
    int port = 0;
    // Passes port 0 and learns the real port from the script's first line, so the script has to
    // print the bare number before anything else on stdout. A line that is not a number turns into
    // 0 and counts as a failed start.
    bool start(const QString& script, const QStringList& args)
    {
        // Keeps stderr out of the stream the port is read from, so a Python warning is not taken
        // for the port line.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("python3"), QStringList{QStringLiteral(HALVANA_SOURCE_DIR "/tools/") + script,
                                                             QStringLiteral("--port"), QStringLiteral("0")}
                                                     + args);
        if (!process.waitForStarted(10000))
            return false;
        // Data can arrive in pieces, so it waits for a whole line; 30 seconds without new output,
        // or the script ending early, gives up.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(30000))
                return false;
        port = process.readLine().trimmed().toInt();
        return port > 0;
    }
    // The path brings its own leading slash; an empty path gives the bare base address, which main
    // hands to the portal setting.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
    ~ToolServer()
    {
        // Asks the script to stop and kills it only after 5 seconds, so the server does not
        // outlive the run.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
    }
};

double residentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// A 1400 px cover: blocks of 8 px in random colours, so its PNG is neither tiny nor slow to make.
void writeCover(const QString& path, int seed)
{
    QImage cover(1400, 1400, QImage::Format_RGB32);
    // Seeded with the cover's number, so each run draws the same pictures.
    QRandomGenerator random{quint32(seed)};
    // 1400 / 8 + 1 = 176 entries; the largest index used is 1399 / 8 = 174. The extra entry would
    // serve a width that 8 does not divide.
    std::vector<QRgb> blocks(size_t(cover.width() / 8 + 1));
    for (int y = 0; y < cover.height(); ++y) {
        // New colours only on every eighth row; the seven rows after it reuse them, which makes
        // the blocks square.
        if (y % 8 == 0)
            for (QRgb& b : blocks)
                b = qRgb(int(random.bounded(256)), int(random.bounded(256)), 100 + seed);
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        for (int x = 0; x < cover.width(); ++x)
            line[x] = blocks[size_t(x / 8)];
    }
    cover.save(path, "PNG");
}

// Starts from the shipped fixtures and replaces the two that describe subscriptions. The file
// server must already be running, because its port is written into the cover and episode URLs.
// Returns false as soon as one of the two files cannot be written.
bool writeFixtures(const QString& folder, const ToolServer& files, int podcasts)
{
    const QDir shipped(QStringLiteral(HALVANA_SOURCE_DIR "/tools/portal_fixtures"));
    for (const QString& f : shipped.entryList({QStringLiteral("*.json")}, QDir::Files))
        QFile::copy(shipped.filePath(f), folder + QLatin1Char('/') + f);
    QJsonArray list;
    QJsonArray replies;
    for (int i = 0; i < podcasts; ++i) {
        const int id = 7000 + i;
        QJsonArray episodes;
        // Counts down so that the newest episode comes first in the list. Four episodes fit into
        // the step of 10 per podcast, so the numbers in the URLs do not collide: podcast 2,
        // episode 3 gives 2000 + 20 + 3 = 2023.
        for (int e = 4; e >= 1; --e)
            episodes.append(QJsonObject{{"title", QStringLiteral("Folge %1").arg(e)},
                                        {"date", QStringLiteral("2024-01-%1").arg(10 + e)},
                                        {"url", files.url(QStringLiteral("/gen/%1.mp3").arg(2000 + 10 * i + e))},
                                        {"description", QStringLiteral("Folge %1 mit Gästen").arg(e)}});
        const QJsonObject podcast{{"id", id},
                                  {"name", QStringLiteral("Podcast %1").arg(id)},
                                  {"image", files.url(QStringLiteral("/file/cover%1.png").arg(i))},
                                  {"author", "Redaktion"},
                                  {"description", "Wissen"},
                                  {"episodeCount", episodes.size()},
                                  {"episodeList", QJsonObject{{"episode", episodes}}}};
        list.append(QJsonObject{{"id", id}, {"name", podcast.value("name")}});
        QJsonObject reply = podcast;
        reply.insert("status", 0);
        // The id is a number inside the reply but text in the match, in line with the request
        // below, which declares its id as text.
        replies.append(QJsonObject{{"match", QJsonObject{{"id", QString::number(id)}}}, {"reply", reply}});
    }
    const QJsonObject favourites{
        {"actionName", "getFavoritePodcasts"},
        {"road", "list"},
        {"request", QJsonObject{{"page", "number"}}},
        {"reply", QJsonObject{{"status", 0}, {"total", podcasts}, {"podcastList", QJsonObject{{"podcast", list}}}}}};
    const QJsonObject details{{"actionName", "getPodcastDetails"},
                              {"road", "direct"},
                              {"request", QJsonObject{{"id", "text"}}},
                              {"reply", QJsonObject{{"status", 1}}},
                              {"replies", replies}};
    for (const auto& [name, body] : {std::make_pair(QStringLiteral("getFavoritePodcasts"), favourites),
                                     std::make_pair(QStringLiteral("getPodcastDetails"), details)}) {
        QFile out(folder + QLatin1Char('/') + name + QStringLiteral(".json"));
        // A copy of the shipped fixture may lie here, and QFile::copy carries over its
        // permissions; removing it first lets the open succeed even if that copy is read-only.
        QFile::remove(out.fileName());
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(body).toJson()) <= 0)
            return false;
    }
    return true;
}

// Bytes the rows of a detail model hold as JSON text (the covers' Base64 included).
qint64 rowBytes(const QModelIndex& index)
{
    // An invalid index has a null model, for which the cast yields null too, so a lookup that
    // found nothing counts as 0 bytes.
    const auto* model = qobject_cast<const kalvoroDataModel*>(index.model());
    if (!model)
        return 0;
    qint64 sum = 0;
    for (const QJsonObject* row : model->rows)
        sum += QJsonDocument(*row).toJson(QJsonDocument::Compact).size();
    return sum;
}
}

int main(int argc, char** argv)
{
    // Declared first, so it is destroyed last: both servers are stopped before the folder they
    // serve from is deleted.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + QStringLiteral("/") + QString::fromLatin1(name)).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("HALVANA_KEYRING", "memory");
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 50;
    const int podcasts = argc > 2 ? QByteArray(argv[2]).toInt() : 30;

    const QString covers = home.path() + QStringLiteral("/covers");
    QDir().mkpath(covers);
    for (int i = 0; i < podcasts; ++i)
        writeCover(covers + QStringLiteral("/cover%1.png").arg(i), i);
    // The order is fixed: the covers' server gives the port for the fixtures, the fixtures must
    // exist before the portal starts, and the portal's port is needed for the environment variable
    // set before the store and the refresh are created.
    ToolServer files;
    if (!files.start(QStringLiteral("file_server.py"), {QStringLiteral("--root"), covers})) {
        fprintf(stderr, "file server did not start\n");
        return 1;
    }
    const QString fixtures = home.path() + QStringLiteral("/portal");
    QDir().mkpath(fixtures);
    if (!writeFixtures(fixtures, files, podcasts)) {
        fprintf(stderr, "could not write the portal fixtures\n");
        return 1;
    }
    ToolServer portal;
    if (!portal.start(QStringLiteral("portal_sim.py"), {QStringLiteral("--fixtures"), fixtures})) {
        fprintf(stderr, "portal simulator did not start\n");
        return 1;
    }
    qputenv("HALVANA_PORTAL_URL", portal.url(QString()).toLocal8Bit());
    PlayerDaemonBase::setLogFilePath(home.path() + QStringLiteral("/daemon.log"));

    Database::instance();
    settingsBase::setPodcastFolder(home.path() + QStringLiteral("/Podcasts"));
    settingsBase::setAutodownloadPodcast(1);
    // Set before the refresh object exists, so the shortened step holds from its start.
    PodcastRefresh::setStepMs(1);
    PodcastRefresh refresh(true);

    printf("# %d subscribed podcasts with 1400 px covers, %d cycles\n", podcasts, cycles);
    printf("# cycle  seconds  rss_MB  growth_MB  podcast_rows  local_rows  image_cache_MB  |  peer: append-only_MB\n");
    // Negative means no baseline yet. The first cycle's figure becomes the baseline, so its growth
    // is 0 and what fills up during that cycle is not counted as growth.
    double first = -1;
    qint64 oneCycleBytes = 0;
    for (int c = 1; c <= cycles; ++c) {
        QElapsedTimer t;
        t.start();
        // A new loop for each cycle: the connection and the timers are bound to it and end with
        // it, so nothing left over from one cycle can stop the wait of a later one.
        QEventLoop loop;
        QObject::connect(&refresh, &PodcastRefresh::downloadWalkEnded, &loop, &QEventLoop::quit);
        // Upper limit of ten minutes, so a walk that does not report its end cannot hang the run.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        refresh.startCycle();
        loop.exec();
        // Let the logo retries and finished downloads of this cycle run out.
        QTimer::singleShot(1500, &loop, &QEventLoop::quit);
        loop.exec();
        // Gives freed heap pages back to the system, so the RSS read next shows memory still in
        // use rather than what the allocator keeps for later.
        malloc_trim(0);
        const double rss = residentMb();
        if (first < 0)
            first = rss;
        // The id of the first podcast that writeFixtures makes. The index only leads to its model;
        // rowCount then counts the rows of that whole model, not those of one podcast.
        const QString someId = QString::number(7000);
        const QModelIndex remote = Database::instance()->getPodcastDetailsFromHash(someId);
        const QModelIndex local = Database::instance()->getLocalPodcastDetails(someId);
        const int remoteRows = remote.isValid() ? remote.model()->rowCount() : 0;
        const int localRows = local.isValid() ? local.model()->rowCount() : 0;
        if (c == 1) {
            // What one cycle brings in: its detail rows and its decoded covers.
            oneCycleBytes = rowBytes(remote) + rowBytes(local) + qint64(podcasts) * 1400 * 1400 * 4;
        }
        // The seconds include the 1.5 second wait above, so no cycle shows less than that.
        printf("%7d  %7.1f  %6.1f  %9.1f  %12d  %10d  %14.1f  |  %10.1f\n", c, t.elapsed() / 1000.0, rss, rss - first,
               remoteRows, localRows, ImageManager::instance()->cachedBytes() / 1048576.0,
               double(oneCycleBytes) * c / 1048576.0);
        // Shows each row at once even when the output goes to a file or pipe.
        fflush(stdout);
    }
    // Closes the store while the application object and the throw-away home still exist.
    Database::destroyInstance();
    return 0;
}
