#include "data/podcastManager.h"

#include "app/PlayerDaemonBase.h"
#include "data/podcastWorker.h"
#include "data/settingsBase.h"
#include "models/podcastSeriesDataModel.h"

#include <QDateTime>
#include <QDir>

podcastManager* gPodcastManager = nullptr;

namespace {
constexpr int idRole = 256;
constexpr int titleRole = 258;
constexpr int descriptionRole = 270;
constexpr int itemTypeRole = 290;
constexpr int episodeTitleRole = 301;
constexpr int episodeDateRole = 302;
constexpr int episodeUrlRole = 303;
constexpr int itemTypePodcast = 4;
}

podcastManager::podcastManager(QObject* parent)
    : cloudRecordingManager(parent)
{
}

podcastManager* podcastManager::instance()
{
    if (!gPodcastManager)
        gPodcastManager = new podcastManager();
    return gPodcastManager;
}

void podcastManager::startDownload(QModelIndex podcast, QModelIndex episode)
{
    const QString podcastId = podcast.data(idRole).toString();
    const QString key = podcastId + QLatin1Char('|') + QString::number(episode.row());
    // A second worker for the same episode would only leave an orphaned "_01" file.
    if (getProgress(key) != NoDownload)
        return;
    progressTable.insert(key, DetailsRequested);

    QModelIndex details;
    QObject* db = store();
    const char* lookup = podcast.data(itemTypeRole).toInt() == itemTypePodcast ? "getPodcastDetailsFromHash"
                                                                                : "getLocalPodcastDetails";
    if (db && !QMetaObject::invokeMethod(db, lookup, Qt::DirectConnection, Q_RETURN_ARG(QModelIndex, details),
                                         Q_ARG(QString, podcastId)))
        details = QModelIndex();
    emit updateProgress(key);
    episodeStep(key, details, episode.row());
}

void podcastManager::onRecordingDownloadResp(QModelIndex index, int seq)
{
    episodeStep(index.data(idRole).toString() + QLatin1Char('|') + QString::number(seq), index, seq);
}

void podcastManager::episodeStep(const QString& key, const QModelIndex& index, int seq)
{
    if (getProgress(key) != DetailsRequested)
        return;
    if (!index.isValid() || index.data(idRole).toString() + QLatin1Char('|') + QString::number(seq) != key) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload ") + key + QStringLiteral(": no podcast details"));
        abandon(key);
        return;
    }

    podcastSeriesDataModel episodes(nullptr);
    episodes.podcastIndex = index;
    episodes.fetchMore(QModelIndex());
    const QModelIndex episode = episodes.index(seq, 0);
    if (!episode.isValid()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload ") + key + QStringLiteral(": no such episode"));
        abandon(key);
        return;
    }

    const QString podcastTitle = index.data(titleRole).toString();
    const QString title = episode.data(episodeTitleRole).toString();
    const QString date = episode.data(episodeDateRole).toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    const QString url = episode.data(episodeUrlRole).toString();

    const QString folder = folderWithSlash(settingsBase::getPodcastFolder()) + makeCanonicalFileName(podcastTitle)
                           + QLatin1Char('/');
    QDir().mkpath(folder);
    // Date and title pass the rule together, so a feed's title cannot name another folder.
    const QString pattern = folder + makeCanonicalFileName(date + QLatin1Char('_') + title) + QStringLiteral("%1")
                            + safeExtension(url);
    PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload from ") + url + QStringLiteral(" to ") + pattern);

    auto* worker = new podcastWorker();
    worker->podcastId = index.data(idRole).toInt();
    worker->episodeTitle = title;
    worker->episodeDescription = episode.data(descriptionRole).toString();
    worker->episodeDate = date;
    startWorker(worker, key, url, pattern);
}
