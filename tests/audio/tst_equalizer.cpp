#include "BareStreamer.h"
#include "audio/CAudioPlay.h"
#include "audio/EqDesign.h"
#include "audio/EqPresetSource.h"
#include "audio/cEquilizer.h"
#include "audio/cWavOutput.h"
#include "platform/AudioFormat.h"
#include "platform/OutputQueue.h"
#include "support/EqPresets.h"
#include "support/SinkMonitor.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {
class FixedPreset : public EqPresetSource
{
public:
    bool has = true;
    int values[10];
    bool currentPreset(int out[10]) override
    {
        if (!has)
            return false;
        std::copy(values, values + 10, out);
        return true;
    }
    void watch(QObject*, std::function<void()>) override { }
};

// Channel-major stereo buffer of a sine on both channels.
std::vector<float> sine(double hz, float amplitude, long frames)
{
    std::vector<float> b(size_t(frames * 2));
    for (long i = 0; i < frames; ++i) {
        const float v = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
        b[size_t(i)] = v;
        b[size_t(frames + i)] = v;
    }
    return b;
}

// Inputs made with plain arithmetic only (no libm), so the same bytes arise on every build.
enum class Signal
{
    Tone,
    Noise,
    Silence,
    FullScale,
    OverFullScale,
    ToneAndNoise
};

struct SignalSource
{
    Signal kind;
    double c = 0.5, s = 0.0; // oscillator state
    uint32_t seed = 12345u;
    long n = 0;

    float noise()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed)) / 2147483648.0f;
    }
    float tone()
    {
        // Magic-circle oscillator: about 700 Hz at 44.1 kHz, amplitude about 0.5.
        c -= 0.1 * s;
        s += 0.1 * c;
        return float(c);
    }
    void fill(float* left, float* right, long frames)
    {
        for (long i = 0; i < frames; ++i, ++n) {
            float l = 0.0f, r = 0.0f;
            switch (kind) {
            case Signal::Tone:
                l = r = tone();
                break;
            case Signal::Noise:
                l = noise();
                r = noise();
                break;
            case Signal::Silence:
                break;
            case Signal::FullScale:
                l = r = (n / 50) % 2 ? -1.0f : 1.0f;
                break;
            case Signal::OverFullScale:
                l = (n / 37) % 2 ? -1.5f : 1.25f;
                r = -l;
                break;
            case Signal::ToneAndNoise:
                l = tone();
                r = 0.25f * noise();
                break;
            }
            left[i] = l;
            if (right)
                right[i] = r;
        }
    }
};

float maxAbs(const std::vector<float>& b, long from, long to)
{
    float m = 0;
    for (long i = from; i < to; ++i)
        m = std::max(m, std::fabs(b[size_t(i)]));
    return m;
}

// The largest step from one sample to the next: where the sound jumps, it ticks.
float maxStep(const std::vector<float>& b, long from, long to)
{
    float m = 0;
    for (long i = std::max(from, 1L); i < to; ++i)
        m = std::max(m, std::fabs(b[size_t(i)] - b[size_t(i - 1)]));
    return m;
}

using EqPresets::parseBands;

const char* const kAll18 = "360,360,360,360,360,360,360,360,360,360";

struct Preset
{
    const char* name;
    const char* values;
};
// The stock presets as the store makes them.
const Preset kStockPresets[] = {
    {"Standart", "180,180,180,180,180,180,180,180,180,180"}, {"Pop", "175,185,210,215,210,170,200,200,170,170"},
    {"Rock", "220,205,160,150,170,180,220,240,240,240"},     {"Klassik", "180,180,180,180,180,180,140,140,140,120"},
    {"Soft", "200,180,175,170,175,200,220,230,235,240"},     {"Reggae", "180,180,175,200,180,200,200,180,180,180"},
    {"Dance", "240,230,200,180,180,160,150,140,140,180"},    {"Club", "180,180,200,220,220,220,200,180,180,180"},
    {"Techno", "220,205,180,155,165,180,215,235,230,225"},   {"Xtra Bass", "230,230,230,200,180,160,150,140,130,130"},
    {"Party", "220,220,180,180,180,180,180,180,210,210"},    {"Konzert", "160,180,200,210,220,220,205,200,200,195"},
};

// The amplitude of the hz component of n samples from `from` (a lock-in over whole periods).
double amplitudeAt(const std::vector<float>& x, long from, long n, double hz, double rate)
{
    double re = 0, im = 0;
    for (long i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * hz * double(from + i) / rate;
        re += double(x[size_t(from + i)]) * std::cos(w);
        im += double(x[size_t(from + i)]) * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(n);
}

// The gain in dB a steady tone gets through the equalizer as the sound output runs it (stereo buffers
// through DoEffect, at volume 1 and below full scale).
double chainGainDb(const int values[10], double hz, long rate)
{
    cEquilizer eq;
    eq.setValues(values);
    eq.Init(rate);
    const long block = 4096, settle = 4 * block;
    // Whole periods, about 16384 frames.
    const long periods = std::max(1L, long(16384.0 * hz / double(rate)));
    const long n = long(std::lround(double(periods) * double(rate) / hz));
    const long frames = (settle + n + block - 1) / block * block;
    std::vector<float> in(static_cast<size_t>(frames)), heard(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i)
        in[size_t(i)] = float(0.1 * std::sin(2.0 * M_PI * hz * double(i) / double(rate)));
    std::vector<float> b(static_cast<size_t>(2 * block));
    for (long at = 0; at < frames; at += block) {
        std::copy(in.begin() + at, in.begin() + at + block, b.begin());
        std::copy(in.begin() + at, in.begin() + at + block, b.begin() + block);
        eq.DoEffect(b.data(), block, 2);
        std::copy(b.begin(), b.begin() + block, heard.begin() + at);
    }
    return 20.0
           * std::log10(amplitudeAt(heard, settle, n, hz, double(rate)) / amplitudeAt(in, settle, n, hz, double(rate)));
}
// Steady tones through the equalizer as the sound output runs it (stereo buffers through DoEffect, at
// volume 1 and far below full scale), all at once: a sum of tones, each a whole number of periods in a
// window of 0.2 s (so on multiples of 5 Hz), with phases that keep the sum's peak low.
class ToneSet
{
public:
    ToneSet(long rate, const QVector<double>& hz)
        : m_window(rate / 5)
    {
        for (double f : hz) {
            const long bin = std::lround(f / 5.0);
            if (bin > 0 && !m_bins.contains(bin))
                m_bins << bin;
        }
        std::sort(m_bins.begin(), m_bins.end());
        m_period.assign(size_t(m_window), 0.0f);
        m_cos.resize(size_t(m_window));
        m_sin.resize(size_t(m_window));
        for (long i = 0; i < m_window; ++i) {
            m_cos[size_t(i)] = std::cos(2.0 * M_PI * double(i) / double(m_window));
            m_sin[size_t(i)] = std::sin(2.0 * M_PI * double(i) / double(m_window));
        }
        const int n = m_bins.size();
        for (int t = 0; t < n; ++t) {
            const double phase = M_PI * double(t) * double(t) / double(n);
            for (long i = 0; i < m_window; ++i) {
                const long at = (m_bins[t] * i) % m_window;
                m_period[size_t(i)] +=
                    float(kAmplitude * (m_cos[size_t(at)] * std::cos(phase) - m_sin[size_t(at)] * std::sin(phase)));
            }
        }
    }

    double hz(int tone) const { return 5.0 * double(m_bins[tone]); }
    int tones() const { return m_bins.size(); }

    // Plays `frames` through eq (rounded up to whole windows), then one window more; returns the level
    // of each tone in that last window, in dB against the input.
    QVector<double> play(cEquilizer& eq, long frames)
    {
        const long block = m_window;
        std::vector<float> b(size_t(2 * block));
        for (long done = 0; done < frames + block; done += block) {
            std::copy(m_period.begin(), m_period.end(), b.begin());
            std::copy(m_period.begin(), m_period.end(), b.begin() + block);
            eq.DoEffect(b.data(), block, 2);
        }
        QVector<double> db;
        for (long bin : m_bins) {
            double re = 0.0, im = 0.0;
            long at = 0;
            for (long i = 0; i < m_window; ++i) {
                re += double(b[size_t(i)]) * m_cos[size_t(at)];
                im += double(b[size_t(i)]) * m_sin[size_t(at)];
                at += bin;
                if (at >= m_window)
                    at -= m_window;
            }
            db << 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / double(m_window) / kAmplitude);
        }
        return db;
    }

private:
    static constexpr double kAmplitude = 0.002;
    long m_window;
    QVector<long> m_bins;
    std::vector<float> m_period;
    std::vector<double> m_cos, m_sin;
};

const char* const kFlat = "180,180,180,180,180,180,180,180,180,180";
const char* const kRock = "220,205,160,150,170,180,220,240,240,240";
const char* const kTechno = "220,205,180,155,165,180,215,235,230,225";
const char* const kXtraBass = "230,230,230,200,180,160,150,140,130,130";

// How a source's sound begins.
enum class Onset
{
    FromZero, // a file from its start: a sine from a zero crossing
    MidWave,  // a recording cut anywhere: the first sample at the wave's peak
    Station,  // a station joined mid-stream: a silent first frame, then the tone mid-wave
    LeadIn,   // an MP3 from its start: 25 ms of the encoder's delay, decoded as faint noise, then the tone mid-wave
    Seek      // a seek: the tone before it, then the tone at another place, mid-wave
};

// One channel of a source: `frames` samples of a tone that begins as `onset` says; `start` is
// set to where the sound begins.
std::vector<float> onsetTone(Onset onset, double hz, double rate, float amplitude, long frames, long* start)
{
    *start = onset == Onset::Station ? 1152 : (onset == Onset::LeadIn ? long(rate * 0.025) : 0);
    double phase = 1.0;
    if (onset == Onset::FromZero)
        phase = 0.0;
    else if (onset == Onset::MidWave || onset == Onset::LeadIn || onset == Onset::Seek)
        phase = M_PI / 2;
    std::vector<float> b(size_t(frames), 0.0f);
    if (onset == Onset::LeadIn)
        for (long i = 0; i < *start; ++i)
            b[size_t(i)] = (i % 3 ? 3.5e-5f : -3.5e-5f) * (1.0f + float(i) / float(*start)); // as decoded: -89 dBFS
    for (long i = *start; i < frames; ++i)
        b[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i - *start) / rate + phase));
    return b;
}

// What comes before a source's main sound, a cosine from its peak (the start table).
enum class Before
{
    EncoderLeadIn, // an MP3 from its start: the encoder's delay, then the pre-echo of the step
    QuietIntro,    // 100 ms of a quiet 440 Hz tone
    Silence,       // 50 ms of silence
    Seek           // a seek from another place of the same tone
};

// One channel of such a source (1.3 s at 44.1 kHz, the intro at introDb); `main` is set to where the main
// sound begins. Empty when the fixture cannot be read.
std::vector<float> sourceAfter(Before before, double introDb, long* main)
{
    const long rate = 44100, length = rate * 13 / 10;
    std::vector<float> b;
    if (before == Before::EncoderLeadIn) {
        QVector<float> decoded;
        int fileRate = 0, channels = 0;
        if (!SinkMonitor::readWav(TestEnv::fixture(QStringLiteral("cos1000_cut_128k_decoded.wav")), &decoded, &fileRate,
                                  &channels)
            || fileRate != rate || channels != 2 || decoded.size() < 2 * length)
            return {};
        for (long i = 0; i < length; ++i)
            b.push_back(decoded[int(2 * i)]);
        *main = 0;
        while (*main < length && std::fabs(b[size_t(*main)]) < 0.25f) // half its amplitude
            ++*main;
        return b;
    }
    *main = before == Before::QuietIntro ? rate / 10 : (before == Before::Silence ? rate / 20 : 0);
    b.assign(size_t(length), 0.0f);
    if (before == Before::QuietIntro) {
        const float level = float(std::pow(10.0, introDb / 20.0));
        for (long i = 0; i < *main; ++i)
            b[size_t(i)] = level * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
    }
    for (long i = *main; i < length; ++i)
        b[size_t(i)] = 0.8f * float(std::cos(2.0 * M_PI * 1000.0 * double(i - *main) / rate));
    return b;
}

// The sound output, keeping what it made of every delivery (channel 0).
class KeepingOutput : public cWavOutput
{
public:
    std::vector<float> made;
    void AddData() override
    {
        const char* in = data;
        cWavOutput::AddData();
        if (data == in)
            return; // dropped, not made
        const float* out = reinterpret_cast<const float*>(data);
        for (qint64 i = 0; i < dataBytes / 8; ++i)
            made.push_back(out[2 * i]);
    }
};

// While it lives, the sound output plays on the null clock, 50 times faster than real time.
struct FastNullOutput
{
    FastNullOutput()
    {
        qputenv("HALVANA_AUDIO", "null");
        OutputQueue::setNullClockSpeed(50.0);
    }
    ~FastNullOutput() { OutputQueue::setNullClockSpeed(1.0); }
};

// A player core whose reader the test feeds decoded PCM at a rate of its choosing.
struct PcmFeed
{
    CAudioPlay player;
    BareStreamer reader{&player};
    explicit PcmFeed(double rate)
    {
        StreamFormat in;
        in.sampleRate = 44100;
        in.formatId = kFormatMPEGLayer3;
        in.framesPerPacket = 1152;
        in.channelsPerFrame = 2;
        reader.streamFormat[0] = in;
        reader.InitOutputDecoder();
        reader.streamFormat[1].sampleRate = rate;
    }
    // Delivers one channel's samples on both channels, 8192 frames at a time, and returns what
    // the output made of them (both channels, one after the other); nothing when it took none.
    std::vector<float> play(cWavOutput& output, const std::vector<float>& mono)
    {
        const long frames = long(mono.size());
        std::vector<float> heard(size_t(2 * frames), 0.0f);
        for (long at = 0; at < frames; at += 8192) {
            const long n = std::min(8192L, frames - at);
            std::vector<float> chunk(size_t(2 * n));
            for (long i = 0; i < n; ++i)
                chunk[size_t(2 * i)] = chunk[size_t(2 * i + 1)] = mono[size_t(at + i)];
            reader.AddDataStreamBuffer(reinterpret_cast<char*>(chunk.data()), unsigned(n * 8), unsigned(n), nullptr, 1);
            if (!output.data || output.data == reinterpret_cast<char*>(chunk.data()))
                return {}; // not taken
            const float* out = reinterpret_cast<const float*>(output.data);
            for (long i = 0; i < n; ++i) {
                heard[size_t(at + i)] = out[2 * i];
                heard[size_t(frames + at + i)] = out[2 * i + 1];
            }
        }
        return heard;
    }
};
} // namespace

class tst_equalizer : public QObject
{
    Q_OBJECT
    FixedPreset preset;

private slots:
    void init()
    {
        preset.has = true;
        std::fill(preset.values, preset.values + 10, 180);
        EqPresetSource::install(&preset);
    }
    void cleanup() { EqPresetSource::install(nullptr); }

    void gainsAndCoefficients()
    {
        preset.values[0] = 0;
        preset.values[1] = 360;
        preset.values[2] = 190;
        cEquilizer eq;
        QCOMPARE(eq.gain[3].load(), 1.0f);
        QVERIFY(qAbs(eq.gain[0].load() - 0.12589f) < 1e-4f);
        QVERIFY(qAbs(eq.gain[1].load() - 7.9433f) < 1e-3f);
        QVERIFY(qAbs(eq.gain[2].load() - 1.1220f) < 1e-3f);
        QVERIFY(eq.active);
        // The split that measures the levels: one-pole low-passes at every rate, 12 kHz at 44.1 kHz too.
        QVERIFY(qAbs(eq.coefficient[9] - 0.8191f) < 1e-3f);
        QVERIFY(qAbs(eq.coefficient[0] - (1.0f - std::exp(-6.283185307f * 60 / 44100))) < 1e-7f);
        for (long rate : {8000L, 22050L, 44100L, 48000L, 96000L}) {
            eq.Init(rate);
            for (int k = 0; k < 10; ++k)
                QVERIFY2(eq.coefficient[k] > 0.0f && eq.coefficient[k] < 1.0f, qPrintable(QString::number(rate)));
        }
        // A flat preset later leaves it active (the chain then passes the input through).
        std::fill(preset.values, preset.values + 10, 180);
        eq.getSettings();
        QVERIFY(eq.active);
        // No stored preset: every band at 180.
        preset.has = false;
        cEquilizer flat;
        QVERIFY(!flat.active);
        for (int k = 0; k < 10; ++k)
            QCOMPARE(flat.gain[k].load(), 1.0f);
    }

    void cases_data()
    {
        QTest::addColumn<int>("band0"); // value of the 60 Hz band
        QTest::addColumn<int>("band8"); // value of the 10 kHz band
        QTest::addColumn<double>("hz");
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<float>("expectedPeak"); // of the output, after settling
        QTest::addColumn<float>("tolerance");
        QTest::newRow("flat: unchanged") << 180 << 180 << 1000.0 << 0.5f << 1.0f << false << 0.5f << 1e-5f;
        QTest::newRow("flat, volume 0.5") << 180 << 180 << 1000.0 << 0.8f << 0.5f << false << 0.4f << 1e-5f;
        QTest::newRow("mute") << 180 << 180 << 1000.0 << 0.8f << 1.0f << true << 0.0f << 0.0f;
        QTest::newRow("60 Hz at 360 clips a low tone") << 360 << 180 << 40.0 << 0.9f << 1.0f << false << 1.0f << 1e-6f;
        QTest::newRow("60 Hz at 360 leaves a high tone")
            << 360 << 180 << 5000.0 << 0.3f << 1.0f << false << 0.3f << 0.03f;
        QTest::newRow("10 kHz cut, 1 kHz stays") << 180 << 0 << 1000.0 << 0.5f << 1.0f << false << 0.5f << 0.05f;
    }
    void cases()
    {
        QFETCH(int, band0);
        QFETCH(int, band8);
        QFETCH(double, hz);
        QFETCH(float, amplitude);
        QFETCH(float, volume);
        QFETCH(bool, mute);
        QFETCH(float, expectedPeak);
        QFETCH(float, tolerance);
        preset.values[0] = band0;
        preset.values[8] = band8;
        cEquilizer eq;
        eq.masterGain = volume;
        eq.mute = mute;
        const long frames = 44100;
        std::vector<float> b = sine(hz, amplitude, frames);
        eq.DoEffect(b.data(), frames, 2);
        // Both channels, second half (the filters have settled).
        for (int c = 0; c < 2; ++c) {
            const float peak = maxAbs(b, c * frames + frames / 2, (c + 1) * frames);
            QVERIFY2(qAbs(peak - expectedPeak) <= tolerance,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(peak)));
        }
        for (float v : b)
            QVERIFY(v >= -1.0f && v <= 1.0f);
    }

    // Every stock preset sounds as its bands say, through the chain as the sound output runs it: steady
    // tones at each band's frequency within 1 dB of the band's value; between two bands within 1 dB of
    // their span; above the top band, up to 20 kHz, between 0 dB and the top band's value (1 dB either
    // side). At the rates a source may have.
    void presetsSoundAsTheirBands_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        for (long rate : {44100L, 48000L})
            for (const Preset& p : kStockPresets)
                QTest::addRow("%s, %ld Hz", p.name, rate) << QString::fromLatin1(p.values) << rate;
        // A source at another rate: the bands as far as the rate carries them.
        QTest::newRow("Rock, 32000 Hz") << QString::fromLatin1(kRock) << 32000L;
        QTest::newRow("Klassik, 96000 Hz") << QString::fromLatin1(kStockPresets[3].values) << 96000L;
    }
    void presetsSoundAsTheirBands()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        int values[10];
        parseBands(bands, values);
        const double freq[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
        const auto db = [&](int k) { return values[k] / 10.0 - 18.0; };
        struct Point
        {
            double hz, low, high;
        };
        QVector<Point> points;
        for (int k = 0; k < 10; ++k) {
            points << Point{freq[k], db(k) - 1.0, db(k) + 1.0};
            if (k < 9)
                for (double share : {0.25, 0.5, 0.75}) {
                    const double hz = freq[k] * std::pow(freq[k + 1] / freq[k], share);
                    points << Point{hz, std::min(db(k), db(k + 1)) - 1.0, std::max(db(k), db(k + 1)) + 1.0};
                }
        }
        for (double hz : {14000.0, 16000.0, 18000.0, 20000.0})
            if (hz < 0.45 * double(rate)) // what the rate carries
                points << Point{hz, std::min(0.0, db(9)) - 1.0, std::max(0.0, db(9)) + 1.0};
        QStringList wrong;
        for (const Point& p : points) {
            const double heard = chainGainDb(values, p.hz, rate);
            if (!(heard >= p.low && heard <= p.high))
                wrong << QStringLiteral("%1 Hz: %2 dB, not in %3 .. %4")
                             .arg(p.hz, 0, 'f', 0)
                             .arg(heard, 0, 'f', 2)
                             .arg(p.low, 0, 'f', 1)
                             .arg(p.high, 0, 'f', 1);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // The flat preset gives the input exactly, at the start, and again once a change to it has rung out.
    void flatPassesTheInputExactly()
    {
        parseBands(kFlat, preset.values);
        cEquilizer eq;
        eq.Init(44100);
        SignalSource source{Signal::ToneAndNoise};
        const long frames = 4096;
        std::vector<float> in(size_t(2 * frames)), b(in.size());
        const auto exact = [&] {
            source.fill(in.data(), in.data() + frames, frames);
            b = in;
            eq.Filter(b.data(), frames, 2);
            return b == in;
        };
        // The start's fade first (it scales the first 300 ms of sound), then sound as it came.
        for (int i = 0; i < 8; ++i)
            exact();
        QVERIFY(exact());
        parseBands(kRock, preset.values);
        eq.getSettings();
        QVERIFY(!exact());
        parseBands(kFlat, preset.values);
        eq.getSettings();
        bool again = false;
        for (int i = 0; i < 40 && !again; ++i) // within a second
            again = exact();
        QVERIFY(again);
        QVERIFY(exact());
        // Mono too, and through DoEffect at full volume (inside full scale nothing is clipped).
        cEquilizer mono;
        mono.Init(48000);
        for (int i = 0; i < 8; ++i) {
            source.fill(in.data(), nullptr, frames);
            std::vector<float> one(in.begin(), in.begin() + frames), copy = one;
            mono.DoEffect(one.data(), frames, 1);
            if (i == 7)
                QVERIFY(one == copy);
        }
    }

    // Init and EQ_Reset put the filters at rest: what follows sounds as from a fresh equalizer.
    void resetPutsTheFiltersAtRest()
    {
        parseBands(kRock, preset.values);
        cEquilizer used, fresh;
        SignalSource noise{Signal::Noise};
        const long frames = 3000;
        std::vector<float> b(size_t(2 * frames));
        noise.fill(b.data(), b.data() + frames, frames);
        used.DoEffect(b.data(), frames, 2);
        for (int way = 0; way < 2; ++way) {
            if (way == 0) {
                used.Init(44100);
                fresh.Init(44100);
            } else {
                used.EQ_Reset();
                fresh.EQ_Reset();
            }
            SignalSource a{Signal::ToneAndNoise}, c{Signal::ToneAndNoise};
            std::vector<float> x(b.size()), y(b.size());
            for (int i = 0; i < 4; ++i) {
                a.fill(x.data(), x.data() + frames, frames);
                c.fill(y.data(), y.data() + frames, frames);
                used.DoEffect(x.data(), frames, 2);
                fresh.DoEffect(y.data(), frames, 2);
                QVERIFY(x == y);
                for (int k = 0; k < 10; ++k)
                    QCOMPARE(used.peak[k], fresh.peak[k]);
            }
            noise.fill(b.data(), b.data() + frames, frames);
            used.DoEffect(b.data(), frames, 2);
            noise.fill(b.data(), b.data() + frames, frames);
            fresh.DoEffect(b.data(), frames, 2);
        }
    }

    // Whatever the user sets, the filters stay stable and the levels finite: a second of loud noise
    // through the most uneven presets stays within the bells' largest gain.
    void anyPresetStaysStable_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        QTest::newRow("alternating extremes") << QStringLiteral("360,0,360,0,360,0,360,0,360,0") << 44100L;
        QTest::newRow("alternating extremes, other way") << QStringLiteral("0,360,0,360,0,360,0,360,0,360") << 44100L;
        QTest::newRow("all +18 dB") << QString::fromLatin1(kAll18) << 44100L;
        QTest::newRow("all -18 dB") << QStringLiteral("0,0,0,0,0,0,0,0,0,0") << 48000L;
        QTest::newRow("top bands +18 dB near Nyquist")
            << QStringLiteral("180,180,180,180,180,180,360,360,360,360") << 22050L;
        QTest::newRow("top band alone at 8 kHz") << QStringLiteral("180,180,180,180,180,180,180,180,180,360") << 8000L;
    }
    void anyPresetStaysStable()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        parseBands(bands, preset.values);
        cEquilizer eq;
        eq.Init(rate);
        SignalSource noise{Signal::Noise};
        const long frames = 4410;
        std::vector<float> b(size_t(2 * frames));
        float loudest = 0.0f;
        for (long done = 0; done < rate; done += frames) {
            noise.fill(b.data(), b.data() + frames, frames);
            eq.Filter(b.data(), frames, 2);
            for (float v : b) {
                QVERIFY(std::isfinite(v));
                loudest = std::max(loudest, std::fabs(v));
            }
            for (float p : eq.peak)
                QVERIFY(std::isfinite(p));
        }
        // Noise peaks at 1; no bell goes beyond 30 dB.
        QVERIFY2(loudest < 40.0f, qPrintable(QString::number(double(loudest))));
        QVERIFY(loudest > 0.01f);
    }

    void peaksIgnoreVolumeAndMute()
    {
        float reference[10];
        {
            cEquilizer eq;
            std::vector<float> b = sine(1000, 0.5f, 8192);
            eq.DoEffect(b.data(), 8192, 2);
            std::copy(eq.peak, eq.peak + 10, reference);
        }
        cEquilizer eq;
        eq.mute = true;
        eq.masterGain = 0.1f;
        std::vector<float> b = sine(1000, 0.5f, 8192);
        eq.DoEffect(b.data(), 8192, 2);
        for (int k = 0; k < 10; ++k)
            QCOMPARE(eq.peak[k], reference[k]);
        for (int k = 0; k < 10; ++k)
            QVERIFY(eq.peak[k] > 0.0f);
        // Silence after the tone: the peaks fall back with the stages' decay.
        eq.EQ_Reset();
        std::vector<float> quiet(2 * 8192, 0.0f);
        eq.DoEffect(quiet.data(), 8192, 2);
        for (int k = 0; k < 10; ++k)
            QCOMPARE(eq.peak[k], 0.0f);
    }

    void stateCarriesAcrossBuffers()
    {
        preset.values[4] = 300;
        cEquilizer whole, split;
        std::vector<float> a = sine(700, 0.3f, 8192);
        std::vector<float> b1 = sine(700, 0.3f, 4096), b2(8192);
        // Second half of the same sine, channel-major.
        for (long i = 0; i < 4096; ++i)
            b2[size_t(i)] = b2[size_t(4096 + i)] = a[size_t(4096 + i)];
        whole.DoEffect(a.data(), 8192, 2);
        split.DoEffect(b1.data(), 4096, 2);
        split.DoEffect(b2.data(), 4096, 2);
        for (long i = 0; i < 4096; ++i)
            QVERIFY(qAbs(b2[size_t(i)] - a[size_t(4096 + i)]) < 1e-6f);
    }

    // Both channels of a stereo buffer are filtered exactly as a channel on its own is.
    void stereoEqualsEachChannelAlone()
    {
        preset.values[0] = 300;
        preset.values[5] = 40;
        preset.values[9] = 250;
        cEquilizer both, left, right;
        both.masterGain = left.masterGain = right.masterGain = 0.7f;
        const long frames = 5000;
        std::vector<float> stereo(2 * size_t(frames)), l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
        for (long i = 0; i < frames; ++i) {
            l[size_t(i)] = stereo[size_t(i)] =
                0.6f * float(std::sin(0.031 * double(i))) + 0.2f * float(std::sin(0.7 * double(i)));
            r[size_t(i)] = stereo[size_t(frames + i)] = 0.5f * float(std::sin(0.002 * double(i) * double(i) / 300.0));
        }
        for (int pass = 0; pass < 2; ++pass) { // the state carries into a second buffer too
            both.DoEffect(stereo.data(), frames, 2);
            left.DoEffect(l.data(), frames, 1);
            right.DoEffect(r.data(), frames, 1);
            for (long i = 0; i < frames; ++i) {
                QCOMPARE(stereo[size_t(i)], l[size_t(i)]);
                QCOMPARE(stereo[size_t(frames + i)], r[size_t(i)]);
            }
            for (int k = 0; k < 10; ++k)
                QCOMPARE(both.peak[k], std::max(left.peak[k], right.peak[k]));
        }
    }

    // Each band moved on its own over its slider's whole travel, as a user drags it in steps of 2 dB, at the
    // rates a source usually has: the tone at the band's frequency within 1 dB of its value and rising (or
    // falling) with it at every step; no tone from 25 Hz up to 20 kHz louder than the boost (or quieter
    // than the cut) by more than 0.5 dB (every 1/24 octave within an octave of the band, 1/6 beyond).
    void aBandMovedAloneSoundsAsItsValue_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("direction");
        QTest::addColumn<long>("rate");
        const double freq[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
        for (long rate : {44100L, 48000L})
            for (int band = 0; band < 10; ++band)
                for (int direction : {1, -1})
                    QTest::addRow("%.0f Hz %s, %ld Hz", freq[band], direction > 0 ? "up" : "down", rate)
                        << band << direction << rate;
    }
    void aBandMovedAloneSoundsAsItsValue()
    {
        QFETCH(int, band);
        QFETCH(int, direction);
        QFETCH(long, rate);
        const double freq[10] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
        QVector<double> hz{freq[band]};
        for (double f = 25.0; f < std::min(20000.0, 0.45 * double(rate)); f *= std::pow(2.0, 1.0 / 24.0))
            if (std::fabs(std::log2(f / freq[band])) <= 1.0 || std::lround(std::log2(f / 25.0) * 24.0) % 4 == 0)
                hz << f;
        ToneSet tones(rate, hz);
        cEquilizer eq;
        eq.Init(rate);
        int own = 0;
        for (int t = 0; t < tones.tones(); ++t)
            if (tones.hz(t) == freq[band])
                own = t;
        tones.play(eq, rate / 2); // past the start's fade
        double before = 0.0;
        QStringList wrong;
        for (int value = 180 + 20 * direction; value >= 0 && value <= 360; value += 20 * direction) {
            preset.values[band] = value;
            eq.getSettings();
            const QVector<double> db = tones.play(eq, rate / 10);
            const double wanted = value / 10.0 - 18.0;
            const double heard = db[own];
            if (std::fabs(heard - wanted) > 1.0 || direction * (heard - before) <= 0.0)
                wrong
                    << QStringLiteral("%1: %2 dB after %3 dB").arg(value).arg(heard, 0, 'f', 2).arg(before, 0, 'f', 2);
            before = heard;
            for (int t = 0; t < tones.tones(); ++t)
                if (direction * (db[t] - wanted) > 0.5) {
                    wrong << QStringLiteral("%1: %2 dB at %3 Hz").arg(value).arg(db[t], 0, 'f', 2).arg(tones.hz(t));
                    break;
                }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Whatever a user sets, the tones at the ten band frequencies are never further from their values, at
    // the worst of them, than plain bells at the values would put them: random presets (the same every
    // run) and uneven ones.
    void anyPresetNoWorseThanPlainBells_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        QTest::newRow("alternating extremes") << QStringLiteral("360,0,360,0,360,0,360,0,360,0") << 44100L;
        QTest::newRow("top bands apart") << QStringLiteral("180,180,180,180,180,180,0,360,0,360") << 48000L;
        const QStringList random = EqPresets::random(98u, 24);
        for (int i = 0; i < random.size(); ++i)
            QTest::addRow("random %d", i) << random.at(i) << (i % 2 ? 48000L : 44100L);
    }
    void anyPresetNoWorseThanPlainBells()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        parseBands(bands, preset.values);
        const QVector<double> hz{60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};
        ToneSet tones(rate, hz);
        cEquilizer eq;
        eq.Init(rate);
        const QVector<double> db = tones.play(eq, rate / 2);
        const EqDesign design(rate);
        double plain[10];
        for (int k = 0; k < 10; ++k)
            plain[k] = EqDesign::valueDb(preset.values[k]);
        double worst = 0.0, plainWorst = 0.0;
        for (int k = 0; k < 10; ++k) {
            QVERIFY(std::isfinite(db[k]));
            worst = std::max(worst, std::fabs(db[k] - plain[k]));
            plainWorst = std::max(plainWorst, std::fabs(design.responseDb(plain, hz[k]) - plain[k]));
        }
        // The tones measure the response to 0.01 dB.
        QVERIFY2(worst <= plainWorst + 0.05,
                 qPrintable(QStringLiteral("%1 dB, plain bells %2 dB").arg(worst).arg(plainWorst)));
    }

    // "Standart" gives the input back: the output and levels of a run of buffers stay exactly what they
    // were when this was taken (MD5 of the raw floats: every output sample, then the ten peaks, per
    // buffer), the start's fade included.
    void flatOutputUnchanged_data()
    {
        QTest::addColumn<QString>("bands"); // empty: no stored preset
        QTest::addColumn<float>("volume");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("Standart") << QString::fromLatin1(kFlat) << 1.0f
                                  << QByteArray("71f4e9d63126d20d9a9ab76882b75344");
        QTest::newRow("no preset") << QString() << 0.8f << QByteArray("ff73c739cfeeba8497a267aec79c2314");
    }
    void flatOutputUnchanged()
    {
        QFETCH(QString, bands);
        QFETCH(float, volume);
        QFETCH(QByteArray, digest);
        preset.has = !bands.isEmpty();
        if (preset.has)
            parseBands(bands, preset.values);
        cEquilizer eq;
        eq.masterGain = volume;
        SignalSource source{Signal::ToneAndNoise};
        QCryptographicHash hash(QCryptographicHash::Md5);
        // Buffers of the decoder's largest size and of odd sizes, so the state crosses every kind of seam.
        for (long frames : {8192L, 1L, 3L, 1000L, 4095L}) {
            std::vector<float> b(size_t(frames * 2));
            source.fill(b.data(), b.data() + frames, frames);
            eq.DoEffect(b.data(), frames, 2);
            hash.addData(reinterpret_cast<const char*>(b.data()), int(b.size() * sizeof(float)));
            hash.addData(reinterpret_cast<const char*>(eq.peak), int(sizeof eq.peak));
        }
        const QByteArray result = hash.result().toHex();
        QVERIFY2(result == digest, result.constData());
    }

    // A start meets the filters at rest, and so does a seek. Whatever the bands and however they
    // were set, no sample of the first 5 ms of sound (after a lead-in of near silence) is louder than
    // the steady sound that follows (within 10 %): the sound output is fed what a player delivers,
    // on the null clock, and what it makes is read back.
    void aStartIsNoLouderThanWhatFollows_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<bool>("live");         // set while the playback before played, else stored before
        QTest::addColumn<int>("onset");         // Onset
        QTest::addColumn<float>("amplitude");   // of the source
        QTest::addColumn<float>("volume");      // keeps the steady sound below full scale
        QTest::addColumn<double>("rateBefore"); // of a playback before this one; 0: none
        QTest::addColumn<double>("rate");
        const int station = int(Onset::Station), midWave = int(Onset::MidWave), fromZero = int(Onset::FromZero);
        const int leadIn = int(Onset::LeadIn), seek = int(Onset::Seek);
        QTest::newRow("+18 dB live, station") << kAll18 << true << station << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("+18 dB stored, station") << kAll18 << false << station << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("+18 dB stored, recording cut mid-wave")
            << kAll18 << false << midWave << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("+18 dB live, recording cut mid-wave")
            << kAll18 << true << midWave << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("+18 dB stored, first sample near full scale")
            << kAll18 << false << midWave << 0.98f << 0.1f << 0.0 << 44100.0;
        QTest::newRow("+18 dB stored, file from a zero crossing")
            << kAll18 << false << fromZero << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("Rock live, station") << kRock << true << station << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("Rock stored, recording cut mid-wave")
            << kRock << false << midWave << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("Techno live, station") << kTechno << true << station << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("Xtra Bass stored, recording cut mid-wave")
            << kXtraBass << false << midWave << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("flat, first sample near full scale")
            << kFlat << false << midWave << 0.98f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("Rock, 44.1 kHz after 48 kHz") << kRock << false << midWave << 0.5f << 1.0f << 48000.0 << 44100.0;
        QTest::newRow("+18 dB, 48 kHz after 44.1 kHz")
            << kAll18 << false << station << 0.5f << 0.2f << 44100.0 << 48000.0;
        QTest::newRow("+18 dB stored, file after the encoder's lead-in")
            << kAll18 << false << leadIn << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("Rock stored, file after the encoder's lead-in")
            << kRock << false << leadIn << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("+18 dB stored, a seek") << kAll18 << false << seek << 0.5f << 0.2f << 0.0 << 44100.0;
        QTest::newRow("Rock live, a seek") << kRock << true << seek << 0.5f << 1.0f << 0.0 << 44100.0;
        QTest::newRow("Techno stored, a seek") << kTechno << false << seek << 0.5f << 1.0f << 0.0 << 44100.0;
    }
    void aStartIsNoLouderThanWhatFollows()
    {
        QFETCH(QString, bands);
        QFETCH(bool, live);
        QFETCH(int, onset);
        QFETCH(float, amplitude);
        QFETCH(float, volume);
        QFETCH(double, rateBefore);
        QFETCH(double, rate);
        const FastNullOutput fast;
        if (!live)
            parseBands(bands, preset.values);
        cWavOutput output;
        output.equalizer.masterGain = volume;
        long start = 0;
        if (live || rateBefore > 0) {
            // The playback before: another tone, the bands raised while it plays.
            const double before = rateBefore > 0 ? rateBefore : rate;
            PcmFeed earlier(before);
            earlier.player.SetOutputDevice(&output);
            earlier.play(output, onsetTone(Onset::MidWave, 600, before, amplitude, 8192, &start));
            if (live) {
                parseBands(bands, preset.values);
                output.onEQ_SettingsChanged();
            }
            earlier.play(output, onsetTone(Onset::MidWave, 600, before, amplitude, 8192, &start));
            earlier.player.RemoveOutputDevice(&output);
        }
        PcmFeed feed(rate);
        feed.player.SetOutputDevice(&output);
        if (Onset(onset) == Onset::Seek) {
            // The same playback before the seek: a tone whose last sample is far from the next one.
            feed.play(output, onsetTone(Onset::FromZero, 440, rate, amplitude, 2 * 8192 - 37, &start));
            feed.reader.pcmStartsAnew = true;
        }
        const long frames = 2 * 8192;
        const std::vector<float> heard =
            feed.play(output, onsetTone(Onset(onset), 440, rate, amplitude, frames, &start));
        feed.player.RemoveOutputDevice(&output);
        QCOMPARE(long(heard.size()), 2 * frames);
        const long first = start + long(rate * 0.005);
        const long steadyFrom = start + long(rate * 0.1);
        for (int c = 0; c < 2; ++c) {
            const float head = maxAbs(heard, c * frames + start, c * frames + first);
            const float steady = maxAbs(heard, c * frames + steadyFrom, (c + 1) * frames);
            QVERIFY2(steady > 0.1f && steady < 0.99f, qPrintable(QString::number(steady)));
            QVERIFY2(head <= 1.1f * steady, qPrintable(QStringLiteral("channel %1: first 5 ms peak %2, steady peak %3")
                                                           .arg(c)
                                                           .arg(double(head), 0, 'f', 3)
                                                           .arg(double(steady), 0, 'f', 3)));
        }
    }

    // An MP3 from its start, at +18 dB: the decoder gives the encoder's delay first (some 25 ms of
    // faint noise, as in most MP3 files), and the start's fade meets the tone after it, so no sample
    // of the tone's first 5 ms is louder than the steady tone.
    void aFileFadesInWhereItsSoundBegins()
    {
        const FastNullOutput fast;
        parseBands(kAll18, preset.values);
        KeepingOutput output;
        output.equalizer.masterGain = 0.2f;
        CAudioPlay player;
        player.Init();
        QByteArray path = QFile::encodeName(TestEnv::fixture(QStringLiteral("sine440_128k_stereo.mp3")));
        QVERIFY(player.PlayFile(path.data()));
        bool ended = false;
        connect(&player, &CAudioPlay::endOfFile, this, [&ended] { ended = true; });
        player.SetOutputDevice(&output);
        QVERIFY(player.Start(0));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        player.Close();
        const std::vector<float>& made = output.made;
        QVERIFY2(made.size() > 44100, qPrintable(QString::number(made.size())));
        const float steady = maxAbs(made, 4410, 44100);
        long first = 0;
        while (first < long(made.size()) && std::fabs(made[size_t(first)]) <= 0.01f * steady)
            ++first;
        QVERIFY2(first + 44100 / 200 < long(made.size()), "no sound");
        const float head = maxAbs(made, first, first + 44100 / 200);
        QVERIFY2(head <= 1.1f * steady, qPrintable(QStringLiteral("sound from %1 ms: its first 5 ms peak %2, steady %3")
                                                       .arg(first * 1000.0 / 44100, 0, 'f', 1)
                                                       .arg(double(head), 0, 'f', 3)
                                                       .arg(double(steady), 0, 'f', 3)));
    }

    // Whatever comes before a source's main sound (an MP3's lead-in and pre-echo, a quiet intro, silence,
    // the sound before a seek), no sample of its first 100 ms is louder than the steady sound after it
    // (within 10 %), with any preset; and a quiet intro is heard at its own level, faded in at most. The
    // sound output is fed what a player delivers, on the null clock, and what it makes is read back.
    void aStartIsCleanWhateverComesBefore_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<int>("before"); // Before
        QTest::addColumn<double>("introDb");
        QTest::addColumn<float>("volume"); // keeps the steady sound below full scale
        const struct
        {
            const char* name;
            const char* values;
            float volume;
        } presets[] = {{"Rock", kRock, 0.5f},
                       {"+18 dB", kAll18, 0.1f},
                       {"Techno", kTechno, 0.5f},
                       {"Xtra Bass", kXtraBass, 0.5f},
                       {"flat", kFlat, 0.5f}};
        for (const auto& p : presets) {
            const QString bands = QString::fromLatin1(p.values);
            QTest::addRow("%s, MP3 cut mid-wave after its lead-in", p.name)
                << bands << int(Before::EncoderLeadIn) << 0.0 << p.volume;
            QTest::addRow("%s, -45 dBFS intro", p.name) << bands << int(Before::QuietIntro) << -45.0 << p.volume;
            QTest::addRow("%s, -60 dBFS intro", p.name) << bands << int(Before::QuietIntro) << -60.0 << p.volume;
            QTest::addRow("%s, after silence", p.name) << bands << int(Before::Silence) << 0.0 << p.volume;
            QTest::addRow("%s, a seek", p.name) << bands << int(Before::Seek) << 0.0 << p.volume;
        }
    }
    void aStartIsCleanWhateverComesBefore()
    {
        QFETCH(QString, bands);
        QFETCH(int, before);
        QFETCH(double, introDb);
        QFETCH(float, volume);
        const FastNullOutput fast;
        long main = 0;
        const std::vector<float> source = sourceAfter(Before(before), introDb, &main);
        QVERIFY2(!source.empty(), "the decoded MP3 fixture is missing");
        const long frames = long(source.size());
        parseBands(bands, preset.values);
        cWavOutput output;
        output.equalizer.masterGain = volume;
        PcmFeed feed(44100);
        feed.player.SetOutputDevice(&output);
        if (Before(before) == Before::Seek) {
            // The same tone elsewhere: its last sample far from the next one.
            long start = 0;
            feed.play(output, onsetTone(Onset::FromZero, 1000, 44100, 0.8f, 2 * 8192 - 37, &start));
            feed.reader.pcmStartsAnew = true;
        }
        const std::vector<float> heard = feed.play(output, source);
        feed.player.RemoveOutputDevice(&output);
        QCOMPARE(long(heard.size()), 2 * frames);
        // The same source through the filters alone (a fresh equalizer has no start to fade): the levels
        // it is heard at once the start is over.
        cEquilizer plain;
        plain.masterGain = volume;
        std::vector<float> reference(heard.size());
        for (long at = 0; at < frames; at += 8192) {
            const long n = std::min(8192L, frames - at);
            std::vector<float> b(size_t(2 * n));
            std::copy(source.begin() + at, source.begin() + at + n, b.begin());
            std::copy(source.begin() + at, source.begin() + at + n, b.begin() + n);
            plain.DoEffect(b.data(), n, 2);
            std::copy(b.begin(), b.begin() + n, reference.begin() + at);
            std::copy(b.begin() + n, b.end(), reference.begin() + frames + at);
        }
        const long rate = 44100;
        for (int c = 0; c < 2; ++c) {
            const long o = c * frames;
            long first = 0;
            while (first < frames && heard[size_t(o + first)] == 0.0f)
                ++first;
            const float head = maxAbs(heard, o + first, o + main + rate / 10);
            const float steady = maxAbs(heard, o + main + rate / 5, o + frames);
            const float plainPeak = maxAbs(reference, o + main + rate / 5, o + frames);
            QString text = QStringLiteral("channel %1: sound from %2 ms, the main sound from %3 ms; its first 100 ms "
                                          "peak %4, steady %5 (the filters alone: %6)")
                               .arg(c)
                               .arg(first * 1000.0 / rate, 0, 'f', 1)
                               .arg(main * 1000.0 / rate, 0, 'f', 1)
                               .arg(double(head), 0, 'f', 3)
                               .arg(double(steady), 0, 'f', 3)
                               .arg(double(plainPeak), 0, 'f', 3);
            QVERIFY2(steady > 0.1f && steady < 0.99f, qPrintable(text));
            QVERIFY2(qAbs(steady / plainPeak - 1.0f) < 0.01f, qPrintable(text));
            if (Before(before) == Before::QuietIntro) {
                // Heard from its first millisecond, and at its level from 20 ms on, up to the main sound.
                const auto rms = [&](const std::vector<float>& v) {
                    double sum = 0;
                    for (long i = o + rate / 50; i < o + main - rate / 200; ++i)
                        sum += double(v[size_t(i)]) * double(v[size_t(i)]);
                    return std::sqrt(sum / double(main - rate / 50 - rate / 200));
                };
                const double db = SinkMonitor::toDb(rms(heard) / rms(reference));
                text += QStringLiteral("; the intro %1 dB against the filters alone").arg(db, 0, 'f', 2);
                QVERIFY2(first <= rate / 1000, qPrintable(text));
                QVERIFY2(qAbs(db) < 0.5, qPrintable(text));
            }
            QVERIFY2(head <= 1.1f * steady, qPrintable(text));
        }
    }

    // Another preset while a tone plays: the sound goes from one steady level to the other without
    // a sample above both and without a step larger than the tone's own.
    void aPresetChangeIsSmooth_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("flat to Rock") << kFlat << kRock;
        QTest::newRow("Rock to flat") << kRock << kFlat;
        QTest::newRow("flat to +18 dB") << kFlat << kAll18;
        QTest::newRow("+18 dB to flat") << kAll18 << kFlat;
        QTest::newRow("Rock to Techno") << kRock << kTechno;
        QTest::newRow("Xtra Bass to Rock") << kXtraBass << kRock;
    }
    void aPresetChangeIsSmooth()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        parseBands(from, preset.values);
        cEquilizer eq;
        eq.Init(44100);
        const long chunk = 1024, chunks = 16, frames = chunk * chunks, change = 8 * chunk;
        long start = 0;
        const std::vector<float> tone = onsetTone(Onset::FromZero, 440, 44100, 0.1f, frames, &start);
        std::vector<float> heard(static_cast<size_t>(frames));
        for (long at = 0; at < frames; at += chunk) {
            if (at == change) {
                parseBands(to, preset.values);
                eq.getSettings();
            }
            std::vector<float> b(size_t(2 * chunk));
            std::copy(tone.begin() + at, tone.begin() + at + chunk, b.begin());
            std::copy(tone.begin() + at, tone.begin() + at + chunk, b.begin() + chunk);
            eq.Filter(b.data(), chunk, 2);
            std::copy(b.begin(), b.begin() + chunk, heard.begin() + at);
        }
        const long window = 44100 / 200;
        const float peakBefore = maxAbs(heard, change - 2 * chunk, change);
        const float peakAfter = maxAbs(heard, change + 2 * chunk, frames);
        const float stepBefore = maxStep(heard, change - 2 * chunk, change);
        const float stepAfter = maxStep(heard, change + 2 * chunk, frames);
        const float peak = maxAbs(heard, change, change + window);
        const float step = maxStep(heard, change, change + window);
        const QString text = QStringLiteral("peak %1 (before %2, after %3), step %4 (before %5, after %6)")
                                 .arg(double(peak))
                                 .arg(double(peakBefore))
                                 .arg(double(peakAfter))
                                 .arg(double(step))
                                 .arg(double(stepBefore))
                                 .arg(double(stepAfter));
        QVERIFY2(peak <= 1.1f * std::max(peakBefore, peakAfter), qPrintable(text));
        QVERIFY2(step <= 1.1f * std::max(stepBefore, stepAfter), qPrintable(text));
    }

    void levelOfAPeak_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << 0.0f << 0;
        QTest::newRow("27307/32768 reaches 100") << 27307.0f / 32768.0f << 100;
        QTest::newRow("just below") << 27306.0f / 32768.0f << 99;
        QTest::newRow("half") << 0.5f << 60;
        QTest::newRow("full scale") << 1.0f << 100;
        QTest::newRow("beyond") << 7.9f << 100;
    }
    void levelOfAPeak()
    {
        QFETCH(float, peak);
        QFETCH(int, level);
        QCOMPARE(cWavOutput::get_pegel_prozent(peak), level);
    }

    void sampleConversionSaturates()
    {
        QCOMPARE(cWavOutput::myFloat32ToSInt(1.0f), 32767);
        QCOMPARE(cWavOutput::myFloat32ToSInt(-1.0f), -32768);
        QCOMPARE(cWavOutput::myFloat32ToSInt(-2.0f), -32768);
        QCOMPARE(cWavOutput::myFloat32ToSInt(0.99999f), 32767);
        QCOMPARE(cWavOutput::myFloat32ToSInt(-0.00002f), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_equalizer)
#include "tst_equalizer.moc"
