#include "audio/EqDesign.h"
#include "support/TestMain.h"

#include <QStringList>

#include <cmath>
#include <complex>

namespace {
void parseBands(const QString& bands, int values[10])
{
    const QStringList parts = bands.split(QLatin1Char(','));
    for (int k = 0; k < 10; ++k)
        values[k] = parts.value(k).toInt();
}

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

    // The solved bells give each band's value at its frequency, stay stable and moderate, at the rates a
    // source may have; the flat preset gives 0 dB exactly.
    void solve_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<long>("rate");
        QTest::addColumn<double>("most"); // the largest bell gain, dB
        QTest::addColumn<bool>("exact");  // each band's value reached (else beyond what bells can give)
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
                QTest::addRow("%s, %ld Hz", p.name, rate) << QString::fromLatin1(p.values) << rate << 8.0 << true;
        QTest::newRow("all +18 dB") << QStringLiteral("360,360,360,360,360,360,360,360,360,360") << 44100L << 18.0
                                    << true;
        QTest::newRow("one band +18 dB") << QStringLiteral("180,180,180,180,180,180,180,360,180,180") << 44100L << 30.0
                                         << false;
        QTest::newRow("alternating extremes")
            << QStringLiteral("360,0,360,0,360,0,360,0,360,0") << 44100L << 30.0 << false;
    }
    void solve()
    {
        QFETCH(QString, bands);
        QFETCH(long, rate);
        QFETCH(double, most);
        QFETCH(bool, exact);
        int values[10];
        parseBands(bands, values);
        const EqDesign d(rate);
        double db[10];
        d.solve(values, db);
        for (int k = 0; k < EqDesign::kBands; ++k) {
            QVERIFY2(std::fabs(db[k]) <= most, qPrintable(QStringLiteral("band %1: %2 dB").arg(k).arg(db[k])));
            QVERIFY(stable(d.bell(k, db[k])));
            if (exact) {
                const double heard = d.responseDb(db, double(EqDesign::kFrequency[k]));
                QVERIFY2(qAbs(heard - EqDesign::valueDb(values[k])) < 0.01,
                         qPrintable(QStringLiteral("band %1: %2 dB").arg(k).arg(heard)));
            }
            if (values[k] == 180 && bands.count(QStringLiteral("180")) == 10)
                QCOMPARE(db[k], 0.0);
        }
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
            QVERIFY(qAbs(d.responseDb(db, double(EqDesign::kFrequency[k])) - EqDesign::valueDb(values[k])) < 0.01);
    }
};

HALVANA_TEST_MAIN_CORE(tst_eqdesign)
#include "tst_eqdesign.moc"
