#include "audio/EqPresetSource.h"
#include "audio/cEquilizer.h"
#include "audio/cWavOutput.h"
#include "support/TestMain.h"

#include <cmath>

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
    QObject* notifier() override { return nullptr; }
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

float maxAbs(const std::vector<float>& b, long from, long to)
{
    float m = 0;
    for (long i = from; i < to; ++i)
        m = std::max(m, std::fabs(b[size_t(i)]));
    return m;
}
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
        QVERIFY(qAbs(eq.coefficient[9] - 1.7097f) < 1e-3f); // 12 kHz at 44.1 kHz: above 1, used as is
        QVERIFY(qAbs(eq.coefficient[0] - 6.283185307f * 60 / 44100) < 1e-7f);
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
        QTest::addColumn<int>("band0");      // value of the 60 Hz band
        QTest::addColumn<int>("band8");      // value of the 10 kHz band
        QTest::addColumn<double>("hz");
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<float>("volume");
        QTest::addColumn<bool>("mute");
        QTest::addColumn<float>("expectedPeak");  // of the output, after settling
        QTest::addColumn<float>("tolerance");
        QTest::newRow("flat: unchanged") << 180 << 180 << 1000.0 << 0.5f << 1.0f << false << 0.5f << 1e-5f;
        QTest::newRow("flat, volume 0.5") << 180 << 180 << 1000.0 << 0.8f << 0.5f << false << 0.4f << 1e-5f;
        QTest::newRow("mute") << 180 << 180 << 1000.0 << 0.8f << 1.0f << true << 0.0f << 0.0f;
        QTest::newRow("60 Hz at 360 clips a low tone") << 360 << 180 << 40.0 << 0.9f << 1.0f << false << 1.0f << 1e-6f;
        QTest::newRow("60 Hz at 360 leaves a high tone") << 360 << 180 << 5000.0 << 0.3f << 1.0f << false << 0.3f << 0.03f;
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
            l[size_t(i)] = stereo[size_t(i)] = 0.6f * float(std::sin(0.031 * double(i))) + 0.2f * float(std::sin(0.7 * double(i)));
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
