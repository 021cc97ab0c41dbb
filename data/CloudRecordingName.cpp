/*
 * Builds the path pattern for a download and judges whether a given path fits it. check moves from
 * the path's text to the file system: spelling, file name, folder, then the file itself, and the
 * first test that fails decides. Both sides rest on the same extension and CanonicalName's
 * character set, so a change to the naming also changes which existing files are accepted.
 */
#include "data/CloudRecordingName.h"

#include "data/CanonicalName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

namespace {
const QString kCloudExtension = QStringLiteral(".mp3");

// What pattern() gives once the suffix ("", "_01", ...) is in: the canonical characters and ".mp3".
bool isCloudDownloadName(const QString& name)
{
    if (!name.endsWith(kCloudExtension))
        return false;
    const QString stem = name.left(name.size() - kCloudExtension.size());
    // The canonical name's bound and a suffix of a few digits.
    return !stem.isEmpty() && stem.size() <= CanonicalName::MaxBytes + 8 && CanonicalName::onlyNameCharacters(stem);
}
}

QString CloudRecordingName::pattern(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder) + QLatin1Char('/') + CanonicalName::make(name) + QStringLiteral("%1")
           + kCloudExtension;
}

CloudRecordingName::Verdict CloudRecordingName::check(const QString& path, const QStringList& folders, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        *reason = why;
        return Verdict::Refuse;
    };
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return refuse(QStringLiteral("kein sauberer absoluter Pfad"));
    const QFileInfo info(path);
    if (!isCloudDownloadName(info.fileName()))
        return refuse(QStringLiteral("kein Name, den ein Download vergibt"));
    const QString folder = info.path();
    // Empty when the folder does not exist. The loop tests for that, since two missing folders
    // would otherwise compare equal as empty strings.
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    bool asWritten = false;
    bool resolved = false;
    for (const QString& each : folders) {
        const QString cleaned = QDir::cleanPath(each);
        asWritten = asWritten || cleaned == folder;
        resolved = resolved || (!resolvedFolder.isEmpty() && QFileInfo(cleaned).canonicalFilePath() == resolvedFolder);
    }
    // Has to precede lstat, which would fail with ENOENT for a folder that is not there and turn
    // Later into Refuse.
    if (resolvedFolder.isEmpty() && asWritten) {
        *reason = QStringLiteral("Aufnahmeordner nicht da");
        return Verdict::Later;
    }
    if (!asWritten && !resolved)
        return refuse(QStringLiteral("nicht im Aufnahmeordner"));
    struct stat st = {};
    // lstat looks at the entry itself, so a link fails the S_ISREG test even when it points to a
    // regular file.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return refuse(errno == ENOENT ? QStringLiteral("Datei nicht da") : QStringLiteral("Datei nicht lesbar"));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("keine gewoehnliche Datei"));
    return Verdict::Take;
}
