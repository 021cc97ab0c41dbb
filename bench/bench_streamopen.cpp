// Time from CAudioPlay::Open to the first decoded buffer for a local MP3 and an ADTS AAC radio
// stream (loopback, tools/stream_server.py), beside the ffmpeg command-line tool decoding the same
// URL to -f null. Prints figures; asserts nothing.
#include "audio/CAudioPlay.h"
#include "audio/cOutputDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {
class FirstBuffer : public cOutputDevice
{
public:
    FirstBuffer() { streamIndex = 1; }
    void AddData() override
    {
        if (dataBytes > 0 && firstNs.load() < 0)
            firstNs = clock->nsecsElapsed();
    }
    void setPlayer(CAudioPlay*) override {}
    void Init() override {}
    void Reset() override {}
    void WaitForDeviceFinished() override {}
    QElapsedTimer* clock = nullptr;
    std::atomic<qint64> firstNs{-1};
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Open to first decoded buffer, in ms; -1 on failure.
double halvanaOnce(const QString& url)
{
    CAudioPlay player;
    player.Init();
    FirstBuffer first;
    QElapsedTimer clock;
    first.clock = &clock;
    player.SetOutputDevice(&first);
    clock.start();
    const bool opened = player.Open(url);
    if (opened && player.Start(0, 0)) {
        while (first.firstNs.load() < 0 && clock.elapsed() < 5000)
            QThread::usleep(200);
    }
    const qint64 ns = first.firstNs.load();
    player.Stop();
    player.Exit();
    return ns < 0 ? -1 : ns / 1e6;
}

double ffmpegOnce(const QStringList& input)
{
    QProcess p;
    QElapsedTimer clock;
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin"};
    args << input << QStringList{"-frames:a", "1", "-f", "null", "-"};
    clock.start();
    p.start(QStringLiteral("ffmpeg"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

QString sourceDir()
{
    const QString env = qEnvironmentVariable("HALVANA_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(HALVANA_SOURCE_DIR) : env;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 10;

    QString fixtures = qEnvironmentVariable("HALVANA_FIXTURES");
    if (fixtures.isEmpty())
        fixtures = QStringLiteral(HALVANA_BUILD_DIR "/fixtures");
    if (!QFile::exists(fixtures + "/stream_10s.aac")
        && QProcess::execute("bash", {sourceDir() + "/tests/support/make_fixtures.sh", fixtures}) != 0) {
        out << "cannot make the fixtures in " << fixtures << "\n";
        return 1;
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("python3", {"-u", sourceDir() + "/tools/stream_server.py", "--port", "0", "--fixtures", fixtures});
    if (!server.waitForReadyRead(10000)) {
        out << "the stream server did not start\n";
        return 1;
    }
    const int port = server.readLine().trimmed().toInt();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    struct Case {
        const char* name;
        QString path;
    };
    // A real-time stream that sends a burst on connect, as Icecast and SHOUTcast servers do.
    const Case cases[] = {
        {"MP3 128k, ICY metadata", "/stream/stream_10s_128k.mp3?metaint=8192&prebuf=16384"},
        {"AAC ADTS 128k, ICY metadata", "/stream/stream_10s.aac?metaint=8192&prebuf=16384"},
    };

    const double baseline = [&] {
        std::vector<double> v;
        for (int i = 0; i < runs; ++i)
            v.push_back(ffmpegOnce({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo"}));
        return median(v);
    }();

    out << "Open to first decoded buffer, loopback, median of " << runs << " runs (ms)\n";
    out << QString("%1 %2 %3 %4\n")
               .arg("stream", -30)
               .arg("halvana", 9)
               .arg("ffmpeg", 9)
               .arg("ffmpeg-baseline", 16);
    for (const Case& c : cases) {
        const QString url = base + c.path;
        std::vector<double> ours, theirs;
        halvanaOnce(url);   // warm-up (codec tables, first connection)
        for (int i = 0; i < runs; ++i) {
            ours.push_back(halvanaOnce(url));
            theirs.push_back(ffmpegOnce({"-i", url}));
        }
        const double m = median(ours), f = median(theirs);
        out << QString("%1 %2 %3 %4\n")
                   .arg(c.name, -30)
                   .arg(m, 9, 'f', 1)
                   .arg(f, 9, 'f', 1)
                   .arg(f - baseline, 16, 'f', 1);
    }
    out << "ffmpeg: whole process (-frames:a 1 -f null); ffmpeg-baseline: minus its start-up on a null source ("
        << QString::number(baseline, 'f', 1) << " ms)\n";
    out << "target: halvana under 150 ms and not above ffmpeg-baseline\n";
    out.flush();
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
