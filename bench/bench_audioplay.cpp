// Cost of playing local files through the player core, the equalizer and the sound output,
// each figure beside the ffmpeg command-line tool doing the same kind of work on the same file:
//  - the first playback in the process, paced at real speed: the memory it adds, and its CPU
//    beside ffmpeg -re decoding to -f null (paced against paced);
//  - decode throughput with the null output running as fast as it can, beside ffmpeg decoding
//    to -f null unpaced, with a flat and with a shaping equalizer preset;
//  - the equalizer pass alone over the same amount of audio (only this with --equalizer).
// Runs in a throw-away HOME (its own store). Prints figures; asserts nothing.
#include "BenchSupport.h"
#include "audio/CAudioPlay.h"
#include "audio/cEquilizer.h"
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
#include <cstdint>
#include <cstdio>

namespace {
using bench::cpuSeconds;
using bench::rssKb;

struct Run
{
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

// ffmpeg decoding the file to -f null (at real speed with -re): wall and CPU seconds.
bool ffmpegDecode(const QString& path, double* wall, double* cpu, bool paced = false)
{
    QElapsedTimer t;
    t.start();
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1"};
    if (paced)
        args << "-re";
    args << QStringList{"-i", path, "-f", "null", "-"};
    const bench::ChildRun r = bench::runChild("ffmpeg", args);
    *wall = t.nsecsElapsed() / 1e9;
    *cpu = r.cpu;
    return r.ok;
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
    struct Feed
    {
        AudioFileReader* r;
        std::vector<char> buf = std::vector<char>(65536);
        std::vector<PacketDescription> d = std::vector<PacketDescription>(64);
        int64_t next = 0;
        static PlatformStatus proc(void* u, uint32_t* n, const void** data, uint32_t* bytes,
                                   const PacketDescription** descs)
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

// The best of `runs` runs (the machine may be busy with other work).
bool ffmpegBest(const QString& path, double* wall, double* cpu, int runs = 3)
{
    bool any = false;
    for (int i = 0; i < runs; ++i) {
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
    QStringList args = {"-hide_banner", "-loglevel",
                        "error",        "-y",
                        "-f",           "lavfi",
                        "-i",           QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                        "-ac",          "2"};
    args += codecArgs.split(' ');
    args << out;
    QProcess p;
    p.start("ffmpeg", args);
    return p.waitForFinished(120000) && p.exitCode() == 0 ? out : QString();
}

const int rockPreset[10] = {220, 205, 160, 150, 170, 180, 220, 240, 240, 240};
const int flatPreset[10] = {180, 180, 180, 180, 180, 180, 180, 180, 180, 180};

// The equalizer pass alone over `seconds` of stereo noise in the decoder's 8192-frame buffers.
double equalizerAlone(const int preset[10], int seconds)
{
    cEquilizer eq;
    eq.setValues(preset);
    const long frames = 8192;
    std::vector<float> noise(2 * frames), work(2 * frames);
    uint32_t seed = 1;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed)) / 2147483648.0f * 0.5f;
    }
    const long buffers = long(seconds) * 44100 / frames;
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    for (long b = 0; b < buffers; ++b) {
        std::copy(noise.begin(), noise.end(), work.begin());
        eq.DoEffect(work.data(), frames, 2);
    }
    return cpuSeconds(RUSAGE_SELF) - cpu0;
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useThrowAwayHome(home);
    qputenv("HALVANA_AUDIO", "null");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int seconds = 1200;
    const auto equalizerFigures = [seconds] {
        std::printf("Equalizer pass alone, %d s of stereo noise in 8192-frame buffers: flat preset %.3f s CPU, "
                    "Rock preset %.3f s CPU\n",
                    seconds, equalizerAlone(flatPreset, seconds), equalizerAlone(rockPreset, seconds));
    };
    if (app.arguments().contains("--equalizer")) {
        equalizerFigures();
        return 0;
    }
    // ffmpeg's own start-up, taken off its figures (a 1 s file decodes in no time).
    double startWall = 0, startCpu = 0;
    const QString tiny = makeLong(dir.path(), "tiny.mp3", "-c:a libmp3lame -b:a 128k", 1);
    if (!tiny.isEmpty())
        ffmpegBest(tiny, &startWall, &startCpu, 7);
    std::printf("ffmpeg start-up (taken off its figures): %.3f s wall, %.3f s CPU\n\n", startWall, startCpu);
    cWavOutput output;

    // First: the process's first playback, so that its memory is measured from a fresh baseline.
    std::printf("First playback in this process, at real speed (10 s MP3 128 kbit/s, null output on its clock)\n");
    OutputQueue::setNullClockSpeed(1.0);
    const QString tenSeconds = makeLong(dir.path(), "ten.mp3", "-c:a libmp3lame -b:a 128k", 10);
    if (!tenSeconds.isEmpty()) {
        const long baseline = rssKb();
        const Run r = play(QFile::encodeName(tenSeconds), &output, baseline);
        double ffWall = 0, ffCpu = 0;
        const bool ff = ffmpegDecode(tenSeconds, &ffWall, &ffCpu, true);
        ffCpu = std::max(0.0, ffCpu - startCpu);
        std::printf("  halvana: %.3f s CPU over %.2f s = %.2f %% of one core (includes RSS sampling every 20 ms)%s\n",
                    r.cpu, r.wall, 100.0 * r.cpu / r.wall, r.ended ? "" : " (no end!)");
        std::printf("  ffmpeg -re -f null: %.3f s CPU over %.2f s = %.2f %%%s | CPU ratio %.2f\n", ffCpu, ffWall,
                    100.0 * ffCpu / std::max(1e-6, ffWall), ff ? "" : " (failed)", ffCpu > 0 ? r.cpu / ffCpu : 0.0);
        std::printf("  memory the playback adds: %.2f MB peak above the baseline of %.1f MB\n\n",
                    r.peakRssDeltaKb / 1024.0, baseline / 1024.0);
    }

    struct Input
    {
        const char* label;
        QString path;
    };
    const QList<Input> inputs = {
        {"MP3 128 kbit/s", makeLong(dir.path(), "long.mp3", "-c:a libmp3lame -b:a 128k", seconds)},
        {"AAC 128 kbit/s (ADTS)", makeLong(dir.path(), "long.aac", "-c:a aac -b:a 128k -f adts", seconds)},
    };
    std::printf("Decode throughput (%d s of audio, player core + equalizer + sound output, null output unpaced;\n"
                "ffmpeg -f null unpaced; the best of three runs, ffmpeg's of five)\n",
                seconds);
    OutputQueue::setNullClockSpeed(100000.0);
    for (const Input& in : inputs) {
        if (in.path.isEmpty()) {
            std::printf("  %-24s could not be made (ffmpeg missing?)\n", in.label);
            continue;
        }
        double ffWall = 0, ffCpu = 0;
        const bool ff = ffmpegBest(in.path, &ffWall, &ffCpu, 5);
        ffWall = std::max(1e-6, ffWall - startWall);
        ffCpu = std::max(1e-6, ffCpu - startCpu);
        std::printf("  %-24s ffmpeg -f null: %7.1fx real time, %.3f s CPU%s\n", in.label, ff ? seconds / ffWall : 0.0,
                    ffCpu, ff ? "" : " (failed)");
        const double alone = decodeOnly(in.path);
        std::printf("  %-24s platform decode alone:      %.3f s CPU | ratio to ffmpeg %.2f\n", in.label, alone,
                    alone / ffCpu);
        for (const int* preset : {flatPreset, rockPreset}) {
            output.equalizer.setValues(preset);
            Run r = play(QFile::encodeName(in.path), &output, rssKb());
            for (int i = 0; i < 2; ++i) {
                const Run again = play(QFile::encodeName(in.path), &output, rssKb());
                if (again.ended && again.cpu < r.cpu)
                    r = again; // the best of three runs
            }
            std::printf("  %-24s player path, %s preset: %7.1fx real time, %.3f s CPU%s | ratio to ffmpeg %.2f\n",
                        in.label, preset == flatPreset ? "flat" : "Rock", seconds / r.wall, r.cpu,
                        r.ended ? "" : " (no end!)", r.cpu / ffCpu);
        }
    }
    std::printf("\n");
    equalizerFigures();
    return 0;
}
