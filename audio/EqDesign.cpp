#include "audio/EqDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

const long EqDesign::kFrequency[EqDesign::kBands] = {60, 170, 310, 600, 1000, 3000, 6000, 8000, 10000, 12000};

namespace {
// The bands lie unevenly (from a quarter to one and a half octaves apart): each band-pass is as wide as
// this share of the mean distance to its neighbours, so that neighbours overlap enough for a flat run between
// two equal bands and little enough that the solved gains stay near the values.
const double kWidth = 1.3;
// The solved gains never go beyond this, whatever a user's preset asks.
const double kMostDb = 30.0;
// The pull of each bell towards its band's value, against the weighted errors (dB^2 per dB^2).
const double kPull = 0.02;

// How much a point's error counts: 1 plus the square of the larger of the values it lies between (dB), so
// that a band moved to +18 dB counts 325 times a neighbour left at 0 dB, and a band at +4 dB 17 times.
double weightOf(double a, double b)
{
    const double most = std::max(std::fabs(a), std::fabs(b));
    return 1.0 + most * most;
}
} // namespace

EqDesign::EqDesign(long sampleRate)
    : m_rate(sampleRate > 0 ? sampleRate : 44100)
{
    for (int k = 0; k < kBands; ++k) {
        const double below = k > 0 ? std::log2(double(kFrequency[k]) / double(kFrequency[k - 1])) : 0.0;
        const double above = k + 1 < kBands ? std::log2(double(kFrequency[k + 1]) / double(kFrequency[k])) : 0.0;
        const double octaves = kWidth * (k == 0 ? above : (k + 1 == kBands ? below : (below + above) / 2.0));
        m_usable[k] = double(kFrequency[k]) < 0.45 * double(m_rate);
        const double w0 = 2.0 * M_PI * double(kFrequency[k]) / double(m_rate);
        // The bandwidth set on the analogue prototype, warped as the bilinear transform will.
        const double alpha =
            m_usable[k] ? std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0)) : 0.0;
        m_b[k] = alpha / (1.0 + alpha);
        m_a1[k] = -2.0 * std::cos(w0) / (1.0 + alpha);
        m_a2[k] = (1.0 - alpha) / (1.0 + alpha);
    }
    // The points the solve looks at: each band frequency, five between each two bands (two of them near the
    // bands, where a corrected bell's peak would wander), four below the lowest band and four above the
    // highest; the band-passes there are fixed for the rate.
    m_points = 0;
    const auto add = [this](double hz, int below, int above) {
        if (hz >= 0.45 * double(m_rate))
            return;
        Point& p = m_point[m_points++];
        p.below = below;
        p.above = above;
        for (int k = 0; k < kBands; ++k)
            p.bandPass[k] = m_usable[k] ? bandPass(k, hz) : std::complex<double>();
    };
    for (int k = 0; k < kBands; ++k) {
        if (m_usable[k])
            add(double(kFrequency[k]), k, k);
        // Beyond an end band as far as its neighbour on the other side.
        const double f = double(kFrequency[k]);
        if (k == 0)
            for (double share : {1.0, 0.75, 0.5, 0.25})
                add(f * std::pow(f / double(kFrequency[1]), share), -1, 0);
        if (k + 1 < kBands)
            for (double share : {0.125, 0.25, 0.5, 0.75, 0.875})
                add(f * std::pow(double(kFrequency[k + 1]) / f, share), k, k + 1);
        else
            for (double share : {0.25, 0.5, 0.75, 1.0})
                add(f * std::pow(f / double(kFrequency[k - 1]), share), k, -1);
    }
}

std::complex<double> EqDesign::bandPass(int band, double hz) const
{
    const double w = 2.0 * M_PI * hz / double(m_rate);
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return m_b[band] * (1.0 - z2) / (1.0 + m_a1[band] * z1 + m_a2[band] * z2);
}

double EqDesign::valueDb(int value)
{
    return double(value) / 10.0 - 18.0;
}

EqDesign::Section EqDesign::bell(int band, double db) const
{
    Section q;
    if (!m_usable[band])
        return q;
    const double k = std::pow(10.0, db / 20.0);
    const double b = m_b[band], a1 = m_a1[band], a2 = m_a2[band];
    // The band-pass in transposed direct form on its input u: bp = b u + s1, s1' = s2 - a1 bp,
    // s2' = -b u - a2 bp. A boost takes u = x and adds (K - 1) bp; a cut takes u = y, y = x - g bp.
    if (db >= 0.0) {
        q.d = 1.0 + (k - 1.0) * b;
        q.e = k - 1.0;
        q.f1 = -a1 * b;
        q.g1 = -a1;
        q.f2 = -b * (1.0 + a2);
        q.g2 = -a2;
    } else {
        const double g = 1.0 / k - 1.0;
        q.d = 1.0 / (1.0 + g * b);
        q.e = -g / (1.0 + g * b);
        q.f1 = -a1 * b * q.d;
        q.g1 = -a1 * (b * q.e + 1.0);
        q.f2 = -b * q.d * (1.0 + a2);
        q.g2 = -b * q.e - a2 * (b * q.e + 1.0);
    }
    if (db == 0.0) {
        q.d = 1.0;
        q.e = 0.0;
    }
    return q;
}

double EqDesign::bandResponseDb(int band, double db, double hz) const
{
    if (!m_usable[band] || db == 0.0)
        return 0.0;
    const std::complex<double> bp = bandPass(band, hz);
    const double k = std::pow(10.0, std::fabs(db) / 20.0);
    // A cut is the mirror of the same boost.
    const double boost = 10.0 * std::log10(std::norm(1.0 + (k - 1.0) * bp));
    return db > 0.0 ? boost : -boost;
}

double EqDesign::responseDb(const double bellDb[kBands], double hz) const
{
    double db = 0.0;
    for (int k = 0; k < kBands; ++k)
        db += bandResponseDb(k, bellDb[k], hz);
    return db;
}

double EqDesign::splitCoefficient(int band) const
{
    const double c = 1.0 - std::exp(-2.0 * M_PI * double(kFrequency[band]) / double(m_rate));
    return std::min(std::max(c, 0.0), 1.0);
}

void EqDesign::solve(const int values[kBands], double bellDb[kBands]) const
{
    double target[kBands];
    bool flat = true;
    for (int k = 0; k < kBands; ++k) {
        target[k] = m_usable[k] ? valueDb(values[k]) : 0.0;
        bellDb[k] = target[k];
        flat = flat && values[k] == 180;
    }
    if (flat) {
        std::fill(bellDb, bellDb + kBands, 0.0);
        return; // exactly 0 dB everywhere
    }
    // Plain bells at the values, as a common graphic equalizer has them; then only what their overlap
    // needs, and only where that leaves the band frequencies nearer their values.
    double corrected[kBands];
    std::copy(bellDb, bellDb + kBands, corrected);
    correct(target, corrected);
    bool finite = true;
    for (double g : corrected)
        finite = finite && std::isfinite(g);
    if (finite && worstError(target, corrected) <= worstError(target, bellDb))
        std::copy(corrected, corrected + kBands, bellDb);
}

double EqDesign::worstError(const double target[kBands], const double bellDb[kBands]) const
{
    double k[kBands];
    for (int b = 0; b < kBands; ++b)
        k[b] = std::pow(10.0, std::fabs(bellDb[b]) / 20.0);
    double worst = 0.0;
    for (int p = 0; p < m_points; ++p) {
        const Point& at = m_point[p];
        if (at.below != at.above)
            continue; // a band frequency
        worst = std::max(worst, std::fabs(pointDb(at, k, bellDb, nullptr) - target[at.below]));
    }
    return worst;
}

double EqDesign::pointDb(const Point& at, const double k[kBands], const double db[kBands], double slope[kBands])
{
    // A cut is the mirror of the same boost: its power divides where the boost's multiplies, and both have
    // the slope of the boost at |db|.
    double boosts = 1.0, cuts = 1.0;
    for (int b = 0; b < kBands; ++b) {
        const std::complex<double> bp = at.bandPass[b];
        const double re = 1.0 + (k[b] - 1.0) * bp.real(), im = (k[b] - 1.0) * bp.imag();
        const double power = re * re + im * im;
        if (slope)
            slope[b] = k[b] * (bp.real() + (k[b] - 1.0) * std::norm(bp)) / power;
        if (db[b] > 0.0)
            boosts *= power;
        else if (db[b] < 0.0)
            cuts *= power;
    }
    return 10.0 * std::log10(boosts / cuts);
}

void EqDesign::correct(const double target[kBands], double bellDb[kBands]) const
{
    // Weighted least squares over the points: a band frequency's error is its distance from the band's
    // value; a point between two bands (or beyond an end band, towards 0 dB) errs only outside the span of
    // the values on either side, so no correction overshoots a moved band's value. Each weighted by how far
    // those values lie from 0 dB: a moved band wins over a neighbour left at 0 dB, which then follows its
    // skirt as in any graphic equalizer; plus a small pull of each bell towards its band's value.
    // Levenberg-Marquardt steps from a linear first guess.
    double low[kMostPoints], high[kMostPoints], weight[kMostPoints];
    for (int p = 0; p < m_points; ++p) {
        const double a = m_point[p].below >= 0 ? target[m_point[p].below] : 0.0;
        const double b = m_point[p].above >= 0 ? target[m_point[p].above] : 0.0;
        low[p] = std::min(a, b);
        high[p] = std::max(a, b);
        weight[p] = weightOf(a, b);
    }
    const double pull = kPull;
    double error[kMostPoints], slope[kMostPoints][kBands];
    const auto evaluate = [&](const double g[kBands], bool slopes) {
        double k[kBands];
        double cost = 0.0;
        for (int b = 0; b < kBands; ++b) {
            k[b] = std::pow(10.0, std::fabs(g[b]) / 20.0);
            cost += pull * (g[b] - target[b]) * (g[b] - target[b]);
        }
        for (int p = 0; p < m_points; ++p) {
            const double db = pointDb(m_point[p], k, g, slopes ? slope[p] : nullptr);
            const double e = db > high[p] ? db - high[p] : (db < low[p] ? db - low[p] : 0.0);
            cost += weight[p] * e * e;
            if (slopes)
                error[p] = e;
        }
        return cost;
    };
    // The first guess: the overlap as it is near 0 dB, where each bell adds the real part of its band-pass
    // times its gain to the response at a point (a linear least squares at the band frequencies). From
    // the plain bells themselves the steps would have to climb down tens of dB where many bands are far
    // from 0 dB, and could stop on the way.
    {
        double m[kBands][kBands + 1];
        for (int r = 0; r < kBands; ++r) {
            for (int c = 0; c < kBands; ++c) {
                double a = 0.0;
                for (int p = 0; p < m_points; ++p)
                    if (m_point[p].below == m_point[p].above)
                        a += m_point[p].bandPass[r].real() * weight[p] * m_point[p].bandPass[c].real();
                m[r][c] = a;
            }
            double b = pull * target[r];
            for (int p = 0; p < m_points; ++p)
                if (m_point[p].below == m_point[p].above)
                    b += m_point[p].bandPass[r].real() * weight[p] * target[m_point[p].below];
            m[r][kBands] = b;
            m[r][r] += pull;
        }
        double g[kBands];
        if (solveLinear(m, g))
            for (int b = 0; b < kBands; ++b)
                bellDb[b] = m_usable[b] ? std::min(kMostDb, std::max(-kMostDb, g[b])) : 0.0;
    }
    double cost = evaluate(bellDb, true);
    double damping = 1e-3;
    for (int round = 0; round < 40 && damping < 1e6; ++round) {
        // The normal equations (J' W J + pull + damping) step = -(J' W e + pull (g - target)); a point
        // inside its span adds nothing.
        double m[kBands][kBands + 1];
        for (int r = 0; r < kBands; ++r) {
            for (int c = r; c < kBands; ++c) {
                double a = 0.0;
                for (int p = 0; p < m_points; ++p)
                    if (error[p] != 0.0 || m_point[p].below == m_point[p].above)
                        a += slope[p][r] * weight[p] * slope[p][c];
                m[r][c] = m[c][r] = a;
            }
            double b = pull * (bellDb[r] - target[r]);
            for (int p = 0; p < m_points; ++p)
                b += slope[p][r] * weight[p] * error[p];
            m[r][kBands] = -b;
        }
        for (int r = 0; r < kBands; ++r)
            m[r][r] += pull + damping * (1.0 + m[r][r]);
        double step[kBands];
        if (!solveLinear(m, step))
            break;
        double tried[kBands];
        for (int b = 0; b < kBands; ++b)
            tried[b] = m_usable[b] ? std::min(kMostDb, std::max(-kMostDb, bellDb[b] + step[b])) : 0.0;
        const double after = evaluate(tried, false);
        if (after < cost) {
            const bool done = cost - after < 1e-9 * (1.0 + cost);
            std::copy(tried, tried + kBands, bellDb);
            cost = evaluate(bellDb, true);
            damping = std::max(1e-6, damping / 4.0);
            if (done)
                break;
        } else {
            damping *= 8.0;
        }
    }
}

bool EqDesign::solveLinear(double m[kBands][kBands + 1], double x[kBands])
{
    // Gaussian elimination with partial pivoting.
    for (int c = 0; c < kBands; ++c) {
        int pivot = c;
        for (int r = c + 1; r < kBands; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (!(std::fabs(m[pivot][c]) > 1e-12))
            return false;
        for (int j = 0; j <= kBands; ++j)
            std::swap(m[c][j], m[pivot][j]);
        for (int r = c + 1; r < kBands; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int j = c; j <= kBands; ++j)
                m[r][j] -= f * m[c][j];
        }
    }
    for (int r = kBands - 1; r >= 0; --r) {
        double s = m[r][kBands];
        for (int j = r + 1; j < kBands; ++j)
            s -= m[r][j] * x[j];
        x[r] = s / m[r][r];
    }
    return true;
}
