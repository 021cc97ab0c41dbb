/*
 * Builds numbered variants of a file name, finds the first one not yet on disk, and reads the
 * number back out of such a name. suffix() defines the form of the number, and numberOf() accepts
 * just what it can produce, so the two must change together.
 */
#include "platform/FreeFileName.h"

#include <QFile>

#include <sys/stat.h>

namespace FreeFileName {

// 0 gives no suffix, 3 gives "_03", 12 gives "_12" and 100 gives "_100".
QString suffix(int n)
{
    if (n <= 0)
        return QString();
    return n < 10 ? QStringLiteral("_0%1").arg(n) : QStringLiteral("_%1").arg(n);
}

namespace {
// path without its extension (as nameAt takes it).
QString stemOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.left(dot) : path;
}
}

// The number goes before the extension: "/a/take.wav" with 2 becomes "/a/take_02.wav". A null
// newExtension keeps the old extension, while an empty one drops it.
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

QString firstFree(const QString& path, const QString& newExtension, int from)
{
    for (int n = qMax(0, from);; ++n) {
        const QString name = nameAt(path, n, newExtension);
        struct stat st;
        // lstat() does not follow links, so a dangling link counts as taken. Any failure counts as
        // free, including a missing folder, which also ends the loop.
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            return name;
    }
}

// Returns 0 for the plain name and -1 for a foreign one. For "/a/take.wav", "/a/take_07.mp3"
// leaves "_07.mp3" and gives 7; the extension need not match.
int numberOf(const QString& path, const QString& name)
{
    const QString stem = stemOf(path);
    if (!name.startsWith(stem))
        return -1;
    const QString rest = name.mid(stem.size());
    int n = 0;
    int at = 0;
    if (rest.startsWith(QLatin1Char('_'))) {
        int end = 1;
        // isDigit() also accepts digits of other scripts, hence the ASCII limit.
        while (end < rest.size() && rest.at(end).isDigit() && rest.at(end).unicode() < 128)
            ++end;
        const QString digits = rest.mid(1, end - 1);
        // Only the forms suffix() makes: "_01".."_09", "_10" and up.
        if (digits.size() < 2 || (digits.at(0) == QLatin1Char('0') && digits.size() != 2)
            || digits == QLatin1String("00"))
            return -1;
        bool ok = false;
        n = digits.toInt(&ok);
        // Too many digits for an int make the name foreign.
        if (!ok)
            return -1;
        at = end;
    }
    // For a name such as "takes.wav" the rest is "s.wav", which the test for a leading dot turns
    // down.
    const QString ext = rest.mid(at);
    if (ext.isEmpty())
        return n;
    // One extension, nothing more: no second suffix, no further folder.
    if (ext.at(0) != QLatin1Char('.') || ext.indexOf(QLatin1Char('.'), 1) >= 0 || ext.contains(QLatin1Char('/')))
        return -1;
    return n;
}
}
