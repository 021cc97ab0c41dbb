#pragma once
#include <QString>
#include <QStringList>

namespace EqPresets {
// "v0,v1,...,v9" (slider values 0..360) into ten values; a missing one is 0.
inline void parseBands(const QString& bands, int values[10])
{
    const QStringList parts = bands.split(QLatin1Char(','));
    for (int k = 0; k < 10; ++k)
        values[k] = parts.value(k).toInt();
}

// `count` presets of ten slider values drawn from `seed`: the same every run for one seed.
inline QStringList random(quint32 seed, int count)
{
    QStringList presets;
    for (int i = 0; i < count; ++i) {
        QStringList v;
        for (int k = 0; k < 10; ++k) {
            seed = seed * 1664525u + 1013904223u;
            v << QString::number((seed >> 8) % 361u);
        }
        presets << v.join(QLatin1Char(','));
    }
    return presets;
}
} // namespace EqPresets
