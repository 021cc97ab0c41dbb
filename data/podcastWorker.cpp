#include "data/podcastWorker.h"

#include "app/PlayerDaemonBase.h"

#include <QFileInfo>

bool podcastWorker::onSuccess()
{
    const qint64 size = QFileInfo(fileName).size();
    if (store && QMetaObject::invokeMethod(store.data(), "addPodcastFolge", Qt::QueuedConnection,
                                           Q_ARG(int, podcastId), Q_ARG(QString, episodeTitle),
                                           Q_ARG(QString, episodeDescription), Q_ARG(QString, episodeDate),
                                           Q_ARG(QString, url), Q_ARG(QString, fileName), Q_ARG(qint64, size)))
        return true;
    PlayerDaemonBase::AddToLog(QStringLiteral("downloaded episode not registered: ") + fileName);
    return false;
}
