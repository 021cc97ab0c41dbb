// Time from CAudioPlay::Open to the first decoded buffer for an MP3 and an ADTS AAC radio stream
// (loopback, tools/stream_server.py), beside libavformat itself opening the same URL in this
// process and decoding its first frame (avformat_open_input with its own format probing, then
// packets to the decoder until a frame comes out). Prints figures; asserts nothing.
#include "audio/CAudioPlay.h"
#include "audio/cOutputDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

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
    void setPlayer(CAudioPlay*) override { }
    void Init() override { }
    void Reset() override { }
    void WaitForDeviceFinished() override { }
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

// libavformat opening the URL and decoding the first frame, in ms; -1 on failure.
double libavOnce(const QString& url)
{
    QElapsedTimer clock;
    clock.start();
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", "5000000", 0);
    const int opened = avformat_open_input(&fmt, url.toUtf8().constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        char text[256];
        av_strerror(opened, text, sizeof text);
        std::fprintf(stderr, "libavformat cannot open %s: %s\n", url.toUtf8().constData(), text);
        return -1;
    }
    double ms = -1;
    // The first audio stream: without stream-info probing its rate and channels are not known yet,
    // which av_find_best_stream would require.
    int stream = -1;
    for (unsigned i = 0; i < fmt->nb_streams && stream < 0; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = int(i);
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (ctx && avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0
        && avcodec_open2(ctx, codec, nullptr) >= 0) {
        while (ms < 0 && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0
                && avcodec_receive_frame(ctx, frame) >= 0)
                ms = clock.nsecsElapsed() / 1e6;
            av_packet_unref(pkt);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return ms;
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

    struct Case
    {
        const char* name;
        QString path;
    };
    // A real-time stream that sends a burst on connect, as Icecast and SHOUTcast servers do.
    const Case cases[] = {
        {"MP3 128k, ICY metadata", "/stream/stream_10s_128k.mp3?metaint=8192&prebuf=16384"},
        {"AAC ADTS 128k, ICY metadata", "/stream/stream_10s.aac?metaint=8192&prebuf=16384"},
    };

    avformat_network_init();
    out << "Open to first decoded buffer, loopback, median of " << runs << " runs (ms)\n";
    out << QString("%1 %2 %3\n").arg("stream", -30).arg("halvana", 9).arg("libavformat", 12);
    for (const Case& c : cases) {
        const QString url = base + c.path;
        std::vector<double> ours, theirs;
        halvanaOnce(url); // warm-ups (codec tables, first connection)
        libavOnce(url);
        for (int i = 0; i < runs; ++i) {
            ours.push_back(halvanaOnce(url));
            theirs.push_back(libavOnce(url));
        }
        out << QString("%1 %2 %3\n").arg(c.name, -30).arg(median(ours), 9, 'f', 1).arg(median(theirs), 12, 'f', 1);
    }
    out << "libavformat: avformat_open_input (its default probing) and the first decoded frame, same process\n";
    out << "target: halvana under 150 ms and not above libavformat\n";
    out.flush();
    server.terminate();
    server.waitForFinished(3000);
    return 0;
}
