// The rounding noise of a quiet passage on a sink of 16 bits: a 1 kHz tone at -60 dBFS, played on a
// private PulseAudio daemon whose null sink runs s16le, read back from its monitor. The residual is what
// is left of the recording once the tone is taken out (the rounding noise of the conversion to 16 bits),
// in dBFS. Cases, in one run, at volume 100 and 60:
//  - Halvana's output queue (the level in the samples, the stream's volume left at 100 %);
//  - paplay of the same float WAV, its stream's volume set to the same gain (the server converts it).
// Prints figures; asserts nothing. Usage: bench_quietpassage [seconds per case, default 6]
#include "SoundBench.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <vector>

#include <pulse/volume.h>

namespace {
using soundbench::kRate;
const double kAmplitude = std::pow(10.0, -60.0 / 20.0);

std::vector<float> makeTone(int seconds)
{
    std::vector<float> pcm(size_t(seconds) * kRate * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
        pcm[2 * i] = pcm[2 * i + 1] = float(kAmplitude * std::sin(2 * M_PI * 1000.0 * double(i) / kRate));
    return pcm;
}

// The monitor of the default sink, recorded as float while `play` runs.
std::vector<float> record(const QString& file, const std::function<bool()>& play)
{
    QProcess parec;
    parec.setStandardOutputFile(file, QIODevice::Truncate);
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=halvana_test.monitor"), QStringLiteral("--format=float32le"),
                 QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                 QStringLiteral("--latency-msec=250")});
    if (!parec.waitForStarted(5000))
        return {};
    QThread::msleep(500);
    const bool ok = play();
    QThread::msleep(500);
    parec.terminate();
    parec.waitForFinished(3000);
    if (!ok)
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = f.readAll();
    std::vector<float> s(size_t(raw.size()) / 4);
    std::memcpy(s.data(), raw.constData(), s.size() * 4);
    return s;
}

struct Heard
{
    double toneDb = -999;
    double residualDb = -999;
};

// The left channel's middle seconds of sound: the tone fitted (1 kHz, least squares) and taken out.
Heard measure(const std::vector<float>& s)
{
    Heard h;
    const size_t frames = s.size() / 2;
    size_t first = 0;
    while (first < frames && std::fabs(s[2 * first]) < kAmplitude / 4)
        ++first;
    size_t last = frames;
    while (last > first && std::fabs(s[2 * (last - 1)]) < kAmplitude / 4)
        --last;
    if (last - first < size_t(3 * kRate))
        return h;
    const size_t from = first + kRate, to = last - kRate;
    double cc = 0, ss = 0, xc = 0, xs = 0;
    for (size_t n = from; n < to; ++n) {
        const double a = 2 * M_PI * 1000.0 * double(n) / kRate;
        cc += std::cos(a) * std::cos(a);
        ss += std::sin(a) * std::sin(a);
        xc += s[2 * n] * std::cos(a);
        xs += s[2 * n] * std::sin(a);
    }
    const double c = xc / cc, d = xs / ss;
    double tone = 0, residual = 0;
    for (size_t n = from; n < to; ++n) {
        const double a = 2 * M_PI * 1000.0 * double(n) / kRate;
        const double fit = c * std::cos(a) + d * std::sin(a);
        tone += fit * fit;
        residual += (s[2 * n] - fit) * (s[2 * n] - fit);
    }
    const double count = double(to - from);
    h.toneDb = 10 * std::log10(tone / count);
    h.residualDb = 10 * std::log10(std::max(residual / count, 1e-30));
    return h;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(4, atoi(argv[1])) : 6;
    QTemporaryDir work;
    soundbench::PrivatePulse pulse(QStringLiteral(HALVANA_SOURCE_DIR), QStringLiteral("s16le"), false);
    if (!pulse.ok()) {
        std::fprintf(stderr, "the private PulseAudio daemon did not start\n");
        return 1;
    }
    const qint64 pid = pulse.pid;

    const std::vector<float> pcm = makeTone(seconds);
    const QString wav = work.filePath(QStringLiteral("tone-f32.wav"));
    soundbench::writeWav(wav, pcm, true);
    const QString recording = work.filePath(QStringLiteral("heard.raw"));

    std::printf("a 1 kHz tone at -60 dBFS on a null sink of s16le (private PulseAudio %lld)\n", pid);
    std::printf("%-52s %10s %12s %10s\n", "player", "tone", "residual", "S/N");
    auto report = [](const QString& what, const Heard& h) {
        if (h.residualDb < -900)
            std::printf("%-52s (nothing heard)\n", qPrintable(what));
        else
            std::printf("%-52s %7.1f dB %9.1f dB %7.1f dB\n", qPrintable(what), h.toneDb, h.residualDb,
                        h.toneDb - h.residualDb);
        std::fflush(stdout);
    };
    for (int volume : {100, 60}) {
        const float gain = float(volume) / 100.0f;
        {
            soundbench::QueuePlayer player;
            report(QStringLiteral("Halvana, volume %1").arg(volume),
                   measure(record(recording, [&] { return player.play(pcm, gain); })));
        }
        report(QStringLiteral("paplay, float32 WAV, stream volume x %1").arg(double(gain)),
               measure(record(recording, [&] {
                   QProcess play;
                   play.start(QStringLiteral("paplay"),
                              {QStringLiteral("--volume=%1").arg(pa_sw_volume_from_linear(double(gain))), wav});
                   return play.waitForFinished((seconds + 10) * 1000) && play.exitCode() == 0;
               })));
    }
    std::printf("(tone and residual as RMS of the left channel over the middle of the sound; a sine at -60 dBFS "
                "peak is -63 dB RMS)\n");
    return 0;
}
