/*
 * Downloads one URL into the temp folder through the base class's worker handling, with its
 * progress under the fixed key "file".
 */
#include "data/filedownloadManager.h"

#include "data/filedownloadWorker.h"

#include <QDir>

filedownloadManager::filedownloadManager(QObject* parent)
    : cloudRecordingManager(parent)
{ }

void filedownloadManager::startDownload(QString url)
{
    const QString key = QStringLiteral("file");
    progressTable.insert(key, DetailsRequested);
    emit updateProgress(key);
    // The worker replaces "%1": first with nothing, then with "_01", "_02" while names are taken.
    const QString pattern = folderWithSlash(QDir::tempPath()) + makeCanonicalFileName(QStringLiteral("dazivid_temp"))
                            + QStringLiteral("%1") + safeExtension(url);
    startWorker(new filedownloadWorker(), key, url, pattern);
}

void filedownloadManager::onWorkerReady(QString filename, QString status)
{
    // The entry is under the fixed key, whereas done passes on the worker's first argument.
    progressTable.remove(QStringLiteral("file"));
    emit done(filename, status == QLatin1String("ok"));
}
