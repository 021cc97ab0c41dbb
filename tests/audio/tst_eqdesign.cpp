#include "audio/EqDesign.h"
#include "support/EqPresets.h"
#include "support/TestMain.h"

#include <QStringList>
#include <QVector>

#include <cmath>
#include <complex>

namespace {
using EqPresets::parseBands;

// Both poles of a bell inside the unit circle: its state matrix [[g1, 1], [g2, 0]] has the characteristic
// polynomial z^2 - g1 z - g2.
bool stable(const EqDesign::Section& q)
{
    return std::fabs(q.g2) < 1.0 && std::fabs(q.g1) < 1.0 - q.g2;
}
} // namespace

// The equalizer's arithmetic: band values to dB, the bells and their solved gains, the split's coefficients.
class tst_eqdesign : public QObject
{
    Q_OBJECT

private slots:
    void valueDb_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("db");
        QTest::newRow("0") << 0 << -18.0;
        QTest::newRow("120") << 120 << -6.0;
        QTest::newRow("180") << 180 << 0.0;
        QTest::newRow("235") << 235 << 5.5;
        QTest::newRow("360") << 360 << 18.0;
    }
    void valueDb()
    {
        QFETCH(int, value);
        QFETCH(double, db);
        QVERIFY(qAbs(EqDesign::valueDb(value) - db) < 1e-12);
    }

    // The split's stages stay low-passes: 1 - e^(-2 pi f / rate), between 0 and 1, at every rate.
    void splitCoefficients_data()
    {
        QTest::addColumn<long>("rate");
        QTest::addColumn<int>("band");
        QTest::addColumn<double>("coefficient");
        QTest::newRow("60 Hz at 44.1 kHz") << 44100L << 0 << 0.0085120;
        QTest::newRow("8 kHz at 44.1 kHz") << 44100L << 7 << 0.68012;
        QTest::newRow("12 kHz at 44.1 kHz") << 44100L << 9 << 0.81908;
        QTest::newRow("12 kHz at 48 kHz") << 48000L << 9 << 0.79212;
        QTest::newRow("12 kHz at 8 kHz") << 8000L << 9 << 0.99992;
        QTest::newRow("no rate: 44.1 kHz") << 0L << 9 << 0.81908;
    }
    void splitCoefficients()
    {
        QFETCH(long, rate);
        QFETCH(int, band);
        QFETCH(double, coefficient);
        const EqDesign d(rate);
        QVERIFY2(qAbs(d.splitCoefficient(band) - coefficient) < 1e-4,
                 qPrintable(QString::number(d.splitCoefficient(band))));
        for (int k = 0; k < EqDesign::kBands; ++k)
            QVERIFY(d.splitCoefficient(k) > 0.0 && d.splitCoefficient(k) < 1.0);
    }

    // A bell at 0 dB is no filter at all: the output is the input whatever the band-pass holds.
    void flatBellIsExact()
    {
        for (long rate : {22050L, 44100L, 48000L, 96000L}) {
            const EqDesign d(rate);
            for (int k = 0; k < EqDesign::kBands; ++k) {
                const EqDesign::Section q = d.bell(k, 0.0);
                QCOMPARE(q.d, 1.0);
                QCOMPARE(q.e, 0.0);
                QVERIFY(stable(q) || !d.usable(k));
            }
        }
    }

    // A cut is the mirror of the same boost, in dB, at every frequency.
    void cutMirrorsBoost()
    {
        const EqDesign d(44100);
        for (int k = 0; k < EqDesign::kBands; ++k)
            for (double hz : {100.0, 1000.0, 9000.0, 15000.0}) {
                double up[10] = {}, down[10] = {};
                up[k] = 7.5;
                down[k] = -7.5;
                QVERIFY(qAbs(d.responseDb(up, hz) + d.responseDb(down, hz)) < 1e-9);
            }
    }

    // The solved bells give each stock preset's bands within 1 dB at their frequencies, stay stable and
    // moderate, at the rates a source may have; the flat preset gives 0 dB exactly.
    void solve_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        QTest::addColumn<double>("most"); // the largest bell gain, dB
        const struct
        {
            const char* name;
            const char* values;
        } presets[] = {
            {"Standart", "180,180,180,180,180,180,180,180,180,180"},
            {"Pop", "175,185,210,215,210,170,200,200,170,170"},
            {"Rock", "220,205,160,150,170,180,220,240,240,240"},
            {"Klassik", "180,180,180,180,180,180,140,140,140,120"},
            {"Soft", "200,180,175,170,175,200,220,230,235,240"},
            {"Reggae", "180,180,175,200,180,200,200,180,180,180"},
            {"Dance", "240,230,200,180,180,160,150,140,140,180"},
            {"Club", "180,180,200,220,220,220,200,180,180,180"},
            {"Techno", "220,205,180,155,165,180,215,235,230,225"},
            {"Xtra Bass", "230,230,230,200,180,160,150,140,130,130"},
            {"Party", "220,220,180,180,180,180,180,180,210,210"},
            {"Konzert", "160,180,200,210,220,220,205,200,200,195"},
        };
        for (long rate : {32000L, 44100L, 48000L, 96000L})
            for (const auto& p : presets)
                QTest::addRow("%s, %ld Hz", p.name, rate) << QString::fromLatin1(p.values) << rate << 8.0;
        QTest::newRow("all +18 dB") << QStringLiteral("360,360,360,360,360,360,360,360,360,360") << 44100L << 18.0;
        QTest::newRow("all -18 dB") << QStringLiteral("0,0,0,0,0,0,0,0,0,0") << 48000L << 18.0;
    }
    void solve()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        QFETCH(double, most);
        int values[10];
        parseBands(bands, values);
        const EqDesign d(rate);
        double db[10];
        d.solve(values, db);
        for (int k = 0; k < EqDesign::kBands; ++k) {
            QVERIFY2(std::fabs(db[k]) <= most, qPrintable(QStringLiteral("band %1: %2 dB").arg(k).arg(db[k])));
            QVERIFY(stable(d.bell(k, db[k])));
            const double heard = d.responseDb(db, double(EqDesign::kFrequency[k]));
            QVERIFY2(qAbs(heard - EqDesign::valueDb(values[k])) <= 1.0,
                     qPrintable(QStringLiteral("band %1: %2 dB").arg(k).arg(heard)));
            if (bands.count(QStringLiteral("180")) == 10)
                QCOMPARE(db[k], 0.0);
        }
    }

    // One band moved on its own over its slider's whole travel, at every rate at which it is usable: at
    // its frequency within 1 dB of its value and rising (or falling) with it at every step; nowhere louder
    // than its boost (or quieter than its cut) by more than 0.5 dB, on a grid of 1/48 octave.
    void oneBandMoved_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<long>("rate");
        for (long rate : {22050L, 32000L, 44100L, 48000L, 96000L})
            for (int band = 0; band < EqDesign::kBands; ++band)
                if (EqDesign(rate).usable(band))
                    QTest::addRow("%ld Hz, %ld Hz", EqDesign::kFrequency[band], rate) << band << rate;
    }
    void oneBandMoved()
    {
        QFETCH(int, band);
        QFETCH(long, rate);
        const EqDesign d(rate);
        QVector<double> grid;
        for (double hz = 20.0; hz < 0.45 * double(rate); hz *= std::pow(2.0, 1.0 / 48.0))
            grid << hz;
        QStringList wrong;
        for (int direction : {1, -1}) {
            double before = 0.0;
            for (int value = 180 + 10 * direction; value >= 0 && value <= 360; value += 10 * direction) {
                int values[10] = {180, 180, 180, 180, 180, 180, 180, 180, 180, 180};
                values[band] = value;
                double db[10];
                d.solve(values, db);
                const double wanted = EqDesign::valueDb(value);
                const double heard = d.responseDb(db, double(EqDesign::kFrequency[band]));
                if (qAbs(heard - wanted) > 1.0 || direction * (heard - before) <= 0.0)
                    wrong << QStringLiteral("%1: %2 dB after %3 dB")
                                 .arg(value)
                                 .arg(heard, 0, 'f', 2)
                                 .arg(before, 0, 'f', 2);
                before = heard;
                for (double hz : grid) {
                    const double there = d.responseDb(db, hz);
                    if (direction * (there - wanted) > 0.5) {
                        wrong
                            << QStringLiteral("%1: %2 dB at %3 Hz").arg(value).arg(there, 0, 'f', 2).arg(hz, 0, 'f', 0);
                        break;
                    }
                }
                for (int k = 0; k < EqDesign::kBands; ++k)
                    QVERIFY(stable(d.bell(k, db[k])));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Whatever a user sets, the largest error at the band frequencies is never above what plain bells at
    // the values give, and the bells stay stable and within 30 dB.
    void neverWorseThanPlainBells_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        QTest::newRow("alternating extremes") << QStringLiteral("360,0,360,0,360,0,360,0,360,0") << 44100L;
        QTest::newRow("alternating extremes, other way") << QStringLiteral("0,360,0,360,0,360,0,360,0,360") << 48000L;
        QTest::newRow("top bands apart") << QStringLiteral("180,180,180,180,180,180,0,360,0,360") << 44100L;
        QTest::newRow("one band +18 dB") << QStringLiteral("180,180,180,180,180,180,180,360,180,180") << 44100L;
        // Random presets, the same every run.
        const QStringList random = EqPresets::random(20261218u, 40);
        for (int i = 0; i < random.size(); ++i)
            QTest::addRow("random %d", i) << random.at(i) << (i % 2 ? 48000L : 44100L);
    }
    void neverWorseThanPlainBells()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        int values[10];
        parseBands(bands, values);
        const EqDesign d(rate);
        double db[10], plain[10];
        d.solve(values, db);
        for (int k = 0; k < EqDesign::kBands; ++k)
            plain[k] = EqDesign::valueDb(values[k]);
        double worst = 0.0, plainWorst = 0.0;
        for (int k = 0; k < EqDesign::kBands; ++k) {
            QVERIFY(std::isfinite(db[k]) && std::fabs(db[k]) <= 30.0);
            QVERIFY(stable(d.bell(k, db[k])));
            const double hz = double(EqDesign::kFrequency[k]);
            worst = std::max(worst, std::fabs(d.responseDb(db, hz) - plain[k]));
            plainWorst = std::max(plainWorst, std::fabs(d.responseDb(plain, hz) - plain[k]));
        }
        QVERIFY2(worst <= plainWorst + 1e-9,
                 qPrintable(QStringLiteral("%1 dB, plain bells %2 dB").arg(worst).arg(plainWorst)));
    }

    // A rate too low for the top bands leaves them at 0 dB; the bands below still sound as their values.
    void bandsBeyondTheRate()
    {
        const EqDesign d(22050);
        QVERIFY(d.usable(8 - 1));
        QVERIFY(!d.usable(8));
        QVERIFY(!d.usable(9));
        const int values[10] = {220, 205, 160, 150, 170, 180, 220, 240, 240, 240};
        double db[10];
        d.solve(values, db);
        QCOMPARE(db[8], 0.0);
        QCOMPARE(db[9], 0.0);
        for (int k = 0; k < 8; ++k)
            QVERIFY(qAbs(d.responseDb(db, double(EqDesign::kFrequency[k])) - EqDesign::valueDb(values[k])) <= 1.0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_eqdesign)
#include "tst_eqdesign.moc"
