#pragma once
#include <QColor>
#include <QtMath>

// The colours a focus is drawn in, chosen by contrast (relative luminance and contrast ratio as
// WCAG defines them) against what lies behind, so that one rule holds in every theme.
namespace FocusColours {
// 0 (black) to 1 (white); the alpha channel is ignored.
inline double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : qPow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// 1 to 21, whichever colour is the lighter.
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Black or white, whichever stands out more from behind: at least 4.58:1 against any colour.
inline QColor ring(const QColor& behind)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast(black, behind) >= contrast(white, behind) ? black : white;
}

// colour (taken opaque) as it is when it stands out from behind by ratio, else moved towards
// black or white, whichever lies further from behind, in steps of 1/40 until it does.
inline QColor awayFrom(const QColor& colour, const QColor& behind, double ratio)
{
    const QColor opaque(colour.rgb());
    const QColor extreme = ring(behind);
    constexpr int kSteps = 40;
    for (int step = 0; step < kSteps; ++step) {
        const double t = double(step) / kSteps;
        const QColor moved = QColor::fromRgbF(opaque.redF() + (extreme.redF() - opaque.redF()) * t,
                                              opaque.greenF() + (extreme.greenF() - opaque.greenF()) * t,
                                              opaque.blueF() + (extreme.blueF() - opaque.blueF()) * t);
        if (contrast(moved, behind) >= ratio)
            return moved;
    }
    return extreme;
}

// A focused control's fill: accent, moved until it stands out 3:1 from face.
inline QColor fill(const QColor& accent, const QColor& face)
{
    return awayFrom(accent, face, 3.0);
}

// Text on background: colour, moved until it reads (4.5:1).
inline QColor readable(const QColor& colour, const QColor& background)
{
    return awayFrom(colour, background, 4.5);
}

// colour laid over behind with colour's alpha; the result is opaque.
inline QColor over(const QColor& colour, const QColor& behind)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + behind.redF() * (1 - a),
                            colour.greenF() * a + behind.greenF() * (1 - a),
                            colour.blueF() * a + behind.blueF() * (1 - a));
}
}
