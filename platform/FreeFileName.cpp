#include "platform/FreeFileName.h"

#include <QFile>

#include <sys/stat.h>

namespace FreeFileName {

QString suffix(int n)
{
    if (n <= 0)
        return QString();
    return n < 10 ? QStringLiteral("_0%1").arg(n) : QStringLiteral("_%1").arg(n);
}

QString nameAt(const QString& path, int n, const QString& newExtension)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name or a leading dot (hidden file) is no extension.
    const bool hasExt = dot > slash + 1;
    const QString stem = hasExt ? path.left(dot) : path;
    if (newExtension.isNull())
        return stem + suffix(n) + (hasExt ? path.mid(dot) : QString());
    return newExtension.isEmpty() ? stem + suffix(n) : stem + suffix(n) + QLatin1Char('.') + newExtension;
}

QString firstFree(const QString& path, const QString& newExtension)
{
    for (int n = 0;; ++n) {
        const QString name = nameAt(path, n, newExtension);
        struct stat st;
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            return name;
    }
}
}
