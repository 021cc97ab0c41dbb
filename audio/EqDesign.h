#pragma once

#include <complex>

// The arithmetic of the equalizer, apart from its buffers: a peaking (bell) filter per band at the
// band's frequency, whose gains start at the bands' values (plain bells, as a common graphic equalizer
// has them) and are corrected for the bells' overlap, and the coefficients of the low-pass split that
// measures the band levels. All for one sample rate.
//
// A bell is built on a band-pass B at the band's frequency (peak 1 there): a boost by K is
// 1 + (K - 1) B, a cut by K is 1 / (1 + (1/K - 1) B) with B in the feedback path, so that a cut is the
// exact mirror (in dB) of the same boost. The band-pass itself never changes with the gain: its state
// stays valid while a gain moves, so a change is heard without a transient.
class EqDesign
{
public:
    static const int kBands = 10;
    static const long kFrequency[kBands];

    // A bell in state-space form, for an input x and the band-pass's states s1, s2:
    //   y = d x + e s1,  s1' = f1 x + s2 + g1 s1,  s2' = f2 x + g2 s1.
    // At 0 dB d = 1 and e = 0 exactly: the output is the input whatever the state.
    struct Section
    {
        double d = 1.0, e = 0.0, f1 = 0.0, g1 = 0.0, f2 = 0.0, g2 = 0.0;
    };

    // A rate of 0 or less counts as 44100.
    explicit EqDesign(long sampleRate);

    long rate() const { return m_rate; }
    // A band at or above 45 % of the rate cannot be heard as a bell: it stays at 0 dB.
    bool usable(int band) const { return m_usable[band]; }

    // A band value's gain in dB (0..360, 180 = 0 dB).
    static double valueDb(int value);
    // The bells' gains (dB) for the values: plain bells at valueDb(values[k]), corrected for their
    // overlap so that the cascade comes near each band's value at its frequency, a band away from 0 dB
    // counting more than a neighbour at 0 dB, and nothing overshooting the values on either side of it.
    // The largest error at the band frequencies is never above the plain bells' (else they are kept).
    // Flat values give exactly 0 dB.
    void solve(const int values[kBands], double bellDb[kBands]) const;
    // The bell of a band at that gain.
    Section bell(int band, double db) const;
    // The cascade's response in dB at hz.
    double responseDb(const double bellDb[kBands], double hz) const;

    // The split's one-pole low-pass at a band: 1 - e^(-2 pi f / rate), below 1 at every rate, so each
    // stage stays a low-pass (its pole on the positive axis).
    double splitCoefficient(int band) const;

private:
    // Where the solve looks: a band frequency (below == above, that band), or a point between the bands
    // below and above (-1: beyond the end bands, 0 dB there), with every band-pass's response there.
    struct Point
    {
        int below, above;
        std::complex<double> bandPass[kBands];
    };
    static const int kMostPoints = kBands + 5 * (kBands - 1) + 8;

    std::complex<double> bandPass(int band, double hz) const;
    double bandResponseDb(int band, double db, double hz) const;
    // The cascade's response (dB) at a point, the bells at db with linear gains k = 10^(|db| / 20), and
    // each bell's slope there against its db.
    static double pointDb(const Point& at, const double k[kBands], const double db[kBands], double slope[kBands]);
    // The largest distance of the cascade's response from target over the band frequencies.
    double worstError(const double target[kBands], const double bellDb[kBands]) const;
    // The overlap's correction, from the plain bells in bellDb.
    void correct(const double target[kBands], double bellDb[kBands]) const;
    static bool solveLinear(double m[kBands][kBands + 1], double x[kBands]);

    long m_rate;
    // The band-pass: b (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2).
    double m_b[kBands], m_a1[kBands], m_a2[kBands];
    bool m_usable[kBands];
    Point m_point[kMostPoints];
    int m_points = 0;
};
