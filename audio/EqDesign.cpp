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
}

EqDesign::EqDesign(long sampleRate)
    : m_rate(sampleRate > 0 ? sampleRate : 44100)
{
    for (int k = 0; k < kBands; ++k) {
        const double below = k > 0 ? std::log2(double(kFrequency[k]) / double(kFrequency[k - 1])) : 0.0;
        const double above = k + 1 < kBands ? std::log2(double(kFrequency[k + 1]) / double(kFrequency[k])) : 0.0;
        const double octaves = kWidth * (k == 0 ? above : (k + 1 == kBands ? below : (below + above) / 2.0));
        m_usable[k] = double(kFrequency[k]) < 0.45 * double(m_rate);
        const double w0 = 2.0 * M_PI * double(kFrequency[k]) / double(m_rate);
        m_w0[k] = w0;
        // The bandwidth set on the analogue prototype, warped as the bilinear transform will.
        const double alpha =
            m_usable[k] ? std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * octaves * w0 / std::sin(w0)) : 0.0;
        m_b[k] = alpha / (1.0 + alpha);
        m_a1[k] = -2.0 * std::cos(w0) / (1.0 + alpha);
        m_a2[k] = (1.0 - alpha) / (1.0 + alpha);
    }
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
    const double w = 2.0 * M_PI * hz / double(m_rate);
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    const std::complex<double> bp = m_b[band] * (1.0 - z2) / (1.0 + m_a1[band] * z1 + m_a2[band] * z2);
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
        bellDb[k] = target[k] / 4.0;
        flat = flat && values[k] == 180;
    }
    if (flat) {
        std::fill(bellDb, bellDb + kBands, 0.0);
        return; // exactly 0 dB everywhere
    }
    // A bell widens as it rises, so far from the values the interaction changes much: the way there in
    // four stages, each starting from the last one's gains.
    for (int stage = 1; stage <= 4; ++stage) {
        double goal[kBands];
        for (int k = 0; k < kBands; ++k)
            goal[k] = target[k] * stage / 4.0;
        refine(goal, bellDb);
    }
}

void EqDesign::refine(const double target[kBands], double bellDb[kBands]) const
{
    // The response in dB at the band frequencies is a sum over the bells; each bell's part depends on its
    // own gain only. Newton's method on that sum: a few steps from the values themselves.
    for (int round = 0; round < 12; ++round) {
        double error[kBands];
        double worst = 0.0;
        for (int i = 0; i < kBands; ++i) {
            error[i] = m_usable[i] ? target[i] - responseDb(bellDb, double(kFrequency[i])) : 0.0;
            worst = std::max(worst, std::fabs(error[i]));
        }
        if (worst < 1e-4)
            break;
        // The interaction matrix: how each band's response moves with each bell's gain.
        double m[kBands][kBands + 1];
        for (int i = 0; i < kBands; ++i) {
            for (int k = 0; k < kBands; ++k) {
                if (!m_usable[i] || !m_usable[k]) {
                    m[i][k] = i == k ? 1.0 : 0.0;
                    continue;
                }
                const double h = 0.01;
                const double f = double(kFrequency[i]);
                m[i][k] = (bandResponseDb(k, bellDb[k] + h, f) - bandResponseDb(k, bellDb[k] - h, f)) / (2.0 * h);
            }
            m[i][kBands] = error[i];
        }
        // Gaussian elimination with partial pivoting.
        bool singular = false;
        for (int c = 0; c < kBands && !singular; ++c) {
            int pivot = c;
            for (int r = c + 1; r < kBands; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            if (std::fabs(m[pivot][c]) < 1e-9) {
                singular = true;
                break;
            }
            for (int j = 0; j <= kBands; ++j)
                std::swap(m[c][j], m[pivot][j]);
            for (int r = c + 1; r < kBands; ++r) {
                const double f = m[r][c] / m[c][c];
                for (int j = c; j <= kBands; ++j)
                    m[r][j] -= f * m[c][j];
            }
        }
        double step[kBands];
        if (singular) {
            for (int k = 0; k < kBands; ++k)
                step[k] = error[k];
        } else {
            for (int r = kBands - 1; r >= 0; --r) {
                double s = m[r][kBands];
                for (int j = r + 1; j < kBands; ++j)
                    s -= m[r][j] * step[j];
                step[r] = s / m[r][r];
            }
        }
        // Halved while it makes the worst band worse (far from the values the bells' shapes change a lot).
        // Where no step helps, the gains stay as they are: never worse than the values themselves.
        double tried[kBands];
        bool better = false;
        for (double share = 1.0; share > 0.01 && !better; share /= 2.0) {
            for (int k = 0; k < kBands; ++k)
                tried[k] = m_usable[k] ? std::min(kMostDb, std::max(-kMostDb, bellDb[k] + share * step[k])) : 0.0;
            double after = 0.0;
            for (int i = 0; i < kBands; ++i)
                if (m_usable[i])
                    after = std::max(after, std::fabs(target[i] - responseDb(tried, double(kFrequency[i]))));
            better = after < worst;
        }
        if (!better)
            break;
        std::copy(tried, tried + kBands, bellDb);
    }
}
