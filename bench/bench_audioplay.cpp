// Cost of playing local files through the player core, the equalizer and the sound output:
// decode throughput (a multiple of real time, the null output running as fast as it can), CPU
// per second of audio played at real speed, and the memory one playback adds; each beside the
// ffmpeg command-line tool decoding the same file to -f null. Prints figures; asserts nothing.
#include "audio/CAudioPlay.h"
#include "audio/cWavOutput.h"
#include "platform/AudioDecoder.h"
#include "platform/AudioFileReader.h"
#include "platform/OutputQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

long rssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct Run {
    double wall = 0;
    double cpu = 0;
    long peakRssDeltaKb = 0;
    bool ended = false;
};

// Plays the file once through a fresh player and the given output; samples RSS meanwhile.
Run play(const QByteArray& path, cWavOutput* output, long baselineKb)
{
    Run r;
    CAudioPlay player;
    player.Init();
    bool ended = false;
    QObject::connect(&player, &CAudioPlay::endOfFile, [&] { ended = true; });
    QByteArray p = path;
    if (!player.PlayFile(p.data()))
        return r;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    player.SetOutputDevice(output);
    player.Start(0, 0);
    while (!ended && t.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        r.peakRssDeltaKb = std::max(r.peakRssDeltaKb, rssKb() - baselineKb);
        QThread::msleep(20);
    }
    r.wall = t.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    r.ended = ended;
    player.Stop();
    player.RemoveOutputDevice(output);
    return r;
}

// ffmpeg decoding the file to -f null: wall and CPU seconds.
bool ffmpegDecode(const QString& path, double* wall, double* cpu)
{
    const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1", "-i", path, "-f", "null", "-"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    *wall = t.nsecsElapsed() / 1e9;
    *cpu = cpuSeconds(RUSAGE_CHILDREN) - cpu0;
    return true;
}

// The platform layer alone: file reader and decoder, no player, equalizer or output. CPU seconds.
double decodeOnly(const QString& path)
{
    auto reader = AudioFileReader::open(path);
    if (!reader)
        return -1;
    const StreamFormat in = reader->formatList().front().format;
    auto dec = AudioDecoder::create(in, AudioFormats::outputFormat(), reader->codecConfig());
    if (!dec)
        return -1;
    struct Feed {
        AudioFileReader* r;
        std::vector<char> buf = std::vector<char>(65536);
        std::vector<PacketDescription> d = std::vector<PacketDescription>(64);
        int64_t next = 0;
        static PlatformStatus proc(void* u, uint32_t* n, const void** data, uint32_t* bytes, const PacketDescription** descs)
        {
            auto* f = static_cast<Feed*>(u);
            uint32_t b = uint32_t(f->buf.size());
            *n = std::min<uint32_t>(*n, 64);
            if (f->r->readPackets(f->next, &b, f->d.data(), n, f->buf.data()) != kPlatformOk || *n == 0)
                return kPlatformErrEndOfInput;
            f->next += *n;
            *data = f->buf.data();
            *bytes = b;
            *descs = f->d.data();
            return kPlatformOk;
        }
    } feed{reader.get()};
    std::vector<float> out(8192 * 2);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    for (;;) {
        uint32_t frames = 8192;
        dec->fill(Feed::proc, &feed, &frames, out.data(), nullptr);
        if (frames == 0)
            break;
    }
    return cpuSeconds(RUSAGE_SELF) - cpu0;
}

// The best of three runs (the machine may be busy with other work).
bool ffmpegBest(const QString& path, double* wall, double* cpu)
{
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        double w = 0, c = 0;
        if (!ffmpegDecode(path, &w, &c))
            continue;
        if (!any || c < *cpu) {
            *cpu = c;
            *wall = w;
        }
        any = true;
    }
    return any;
}

// A long file of the fixture's kind, so timings are not lost in start-up costs.
QString makeLong(const QString& dir, const QString& name, const QString& codecArgs, int seconds)
{
    const QString out = dir + "/" + name;
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac", "2"};
    args += codecArgs.split(' ');
    args << out;
    QProcess p;
    p.start("ffmpeg", args);
    return p.waitForFinished(120000) && p.exitCode() == 0 ? out : QString();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("HALVANA_AUDIO", "null");
    QTemporaryDir dir;
    const int seconds = 1200;
    struct Input {
        const char* label;
        QString path;
    };
    const QList<Input> inputs = {
        {"MP3 128 kbit/s", makeLong(dir.path(), "long.mp3", "-c:a libmp3lame -b:a 128k", seconds)},
        {"AAC 128 kbit/s (ADTS)", makeLong(dir.path(), "long.aac", "-c:a aac -b:a 128k -f adts", seconds)},
    };
    // ffmpeg's own start-up, taken off its figures (a 0.1 s file decodes in no time).
    double startWall = 0, startCpu = 0;
    const QString tiny = makeLong(dir.path(), "tiny.mp3", "-c:a libmp3lame -b:a 128k", 1);
    if (!tiny.isEmpty())
        ffmpegBest(tiny, &startWall, &startCpu);
    std::printf("ffmpeg start-up (taken off its figures): %.3f s wall, %.3f s CPU\n\n", startWall, startCpu);
    cWavOutput output;
    std::printf("Decode throughput (%d s of audio, player core + equalizer + sound output, null output unpaced)\n", seconds);
    for (const Input& in : inputs) {
        if (in.path.isEmpty()) {
            std::printf("  %-24s could not be made (ffmpeg missing?)\n", in.label);
            continue;
        }
        OutputQueue::setNullClockSpeed(100000.0);
        Run r = play(QFile::encodeName(in.path), &output, rssKb());
        const Run again = play(QFile::encodeName(in.path), &output, rssKb());
        if (again.ended && again.cpu < r.cpu)
            r = again; // the better of two runs, as for ffmpeg
        double ffWall = 0, ffCpu = 0;
        const bool ff = ffmpegBest(in.path, &ffWall, &ffCpu);
        ffWall = std::max(1e-6, ffWall - startWall);
        ffCpu = std::max(1e-6, ffCpu - startCpu);
        std::printf("  %-24s platform decode alone: %.3f s CPU\n", in.label, decodeOnly(in.path));
        std::printf("  %-24s halvana: %7.1fx real time, %.3f s CPU%s | ffmpeg -f null: %7.1fx, %.3f s CPU | CPU ratio %.2f\n",
                    in.label, seconds / r.wall, r.cpu, r.ended ? "" : " (no end!)", ff ? seconds / ffWall : 0.0,
                    ffCpu, ff && ffCpu > 0 ? r.cpu / ffCpu : 0.0);
    }

    std::printf("\nPlaying at real speed (10 s, null output on its clock)\n");
    OutputQueue::setNullClockSpeed(1.0);
    const QString tenSeconds = makeLong(dir.path(), "ten.mp3", "-c:a libmp3lame -b:a 128k", 10);
    if (!tenSeconds.isEmpty()) {
        const long baseline = rssKb();
        const Run r = play(QFile::encodeName(tenSeconds), &output, baseline);
        double ffWall = 0, ffCpu = 0;
        ffmpegDecode(tenSeconds, &ffWall, &ffCpu);
        ffCpu = std::max(0.0, ffCpu - startCpu);
        std::printf("  MP3 128 kbit/s: %.2f %% of one core (%.3f s CPU over %.2f s; includes this program's "
                    "RSS sampling every 20 ms); ffmpeg decodes the same in %.3f s CPU (%.2f %%)\n",
                    100.0 * r.cpu / r.wall, r.cpu, r.wall, ffCpu, 100.0 * ffCpu / 10.0);
        std::printf("  memory one playback adds: %.2f MB peak above the baseline of %.1f MB\n",
                    r.peakRssDeltaKb / 1024.0, baseline / 1024.0);
    }
    return 0;
}
