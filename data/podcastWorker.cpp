/*
 * Logs an episode's source and target, and after the download asks the store to register the file.
 */
#include "data/podcastWorker.h"

#include "base/PlayerDaemonBase.h"
#include "data/DownloadStore.h"

#include <QFileInfo>

void podcastWorker::onFileOpened()
{
    PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload from ") + url + QStringLiteral(" to ") + fileName);
}

bool podcastWorker::onSuccess()
{
    const qint64 size = QFileInfo(fileName).size();
    DownloadStore* target = store.data();
    // The call runs later in the store's thread, so the values are captured by copy and do not
    // depend on this worker. True means the call was queued, not that the episode is stored.
    if (target
        && QMetaObject::invokeMethod(
            target,
            [target, id = podcastId, title = episodeTitle, text = episodeDescription, date = episodeDate, link = url,
             file = fileName, size] { target->addPodcastFolge(id, title, text, date, link, file, size); },
            Qt::QueuedConnection))
        return true;
    PlayerDaemonBase::AddToLog(QStringLiteral("downloaded episode not registered: ") + fileName);
    return false;
}
