/*
 * Reads the image manifest into a list that the image tests use as their expected values. A file
 * that cannot be opened gives an empty list, so callers have to check for that.
 */
#pragma once
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QVector>

// The image manifest as the build reads it: one PNG per line with its size and kind.
struct ManifestEntry
{
    QString path; // ":/Images/..."
    QSize size;
    bool isTemplate = false;
};

inline QVector<ManifestEntry> readManifest(const QString& sourceDir)
{
    QVector<ManifestEntry> entries;
    QFile file(sourceDir + QStringLiteral("/Resources/Images/manifest.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(blanks);
        // Blank runs count as one separator, so a usable line has exactly four fields; other lines
        // are dropped silently.
        if (f.size() != 4)
            continue;
        // "64x48" becomes QSize(64, 48); a missing or non-numeric part becomes 0.
        const QStringList wh = f[2].split(QLatin1Char('x'));
        entries.append({QStringLiteral(":/Images/") + f[0], QSize(wh.value(0).toInt(), wh.value(1).toInt()),
                        f[3] == QLatin1String("template")});
    }
    return entries;
}
