/*
 * Turns a chosen podcast episode into a running podcastWorker. A download is tracked by its key in
 * progressTable: it is entered as DetailsRequested, episodeStep() finds the episode in the
 * podcast's details, and startEpisode() works out the file name and hands the worker to
 * startWorker(). The overload with a row already has its episode and skips the details step.
 * Requests that lack usable details or an episode are logged and end in abandon().
 */
#include "data/podcastManager.h"

#include "base/AsciiDate.h"
#include "base/PlayerDaemonBase.h"
#include "data/DownloadStore.h"
#include "data/podcastSeriesDataModel.h"
#include "data/podcastWorker.h"
#include "data/settingsBase.h"

#include <QDateTime>
#include <QDir>

podcastManager* gPodcastManager = nullptr;

namespace {
using Role = kalvoroDataModel::dataRole;
}

podcastManager::podcastManager(QObject* parent)
    : cloudRecordingManager(parent)
{ }

podcastManager* podcastManager::instance()
{
    if (!gPodcastManager)
        gPodcastManager = new podcastManager();
    return gPodcastManager;
}

// Episode row 3 of podcast 42 gets the key "42|3". The episode index supplies just its row; the
// episode's data is read again from the podcast details.
void podcastManager::startDownload(QModelIndex podcast, QModelIndex episode)
{
    const QString podcastId = podcast.data(Role::IdRole).toString();
    const QString key = podcastId + QLatin1Char('|') + QString::number(episode.row());
    // A second worker for the same episode would only leave an orphaned "_01" file.
    if (getProgress(key) != NoDownload)
        return;
    // Has to precede episodeStep(), which ignores a key that is not at DetailsRequested.
    progressTable.insert(key, DetailsRequested);

    QModelIndex details;
    // Without a store the index stays invalid, and episodeStep() then logs and abandons the key.
    if (DownloadStore* db = store())
        details = podcast.data(Role::ItemTypeRole).toInt() == kalvoroDataModel::PodcastItem
                      ? db->portalPodcastDetails(podcastId)
                      : db->subscribedPodcastDetails(podcastId);
    emit updateProgress(key);
    episodeStep(key, details, episode.row());
}

// The key uses the place in the whole list, not episode.row(): the third entry of a part that
// starts at row 50 is passed as 52, the same key the other overload would build for it.
void podcastManager::startDownload(QModelIndex podcast, QModelIndex episode, int row)
{
    const QString key = podcast.data(Role::IdRole).toString() + QLatin1Char('|') + QString::number(row);
    if (getProgress(key) != NoDownload)
        return;
    if (!podcast.isValid() || !episode.isValid()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload ") + key + QStringLiteral(": no such episode"));
        abandon(key);
        return;
    }
    progressTable.insert(key, DetailsRequested);
    emit updateProgress(key);
    startEpisode(key, podcast, episode);
}

// The key is rebuilt from the answer itself, so an answer nobody is waiting for is dropped by the
// state check in episodeStep().
void podcastManager::onRecordingDownloadResp(QModelIndex index, int seq)
{
    episodeStep(index.data(Role::IdRole).toString() + QLatin1Char('|') + QString::number(seq), index, seq);
}

void podcastManager::episodeStep(const QString& key, const QModelIndex& index, int seq)
{
    if (getProgress(key) != DetailsRequested)
        return;
    // Details of another podcast would otherwise be downloaded under this key.
    if (!index.isValid() || index.data(Role::IdRole).toString() + QLatin1Char('|') + QString::number(seq) != key) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload ") + key + QStringLiteral(": no podcast details"));
        abandon(key);
        return;
    }

    // This list lives on the stack and the episode index points into it, so startEpisode() must
    // copy what it needs before it returns.
    podcastSeriesDataModel episodes(nullptr);
    episodes.podcastIndex = index;
    episodes.fetchMore(QModelIndex());
    // index() gives an invalid index for a row outside the list: with five episodes, 4 is the last
    // valid seq.
    const QModelIndex episode = episodes.index(seq, 0);
    if (!episode.isValid()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Podcastdownload ") + key + QStringLiteral(": no such episode"));
        abandon(key);
        return;
    }
    startEpisode(key, index, episode);
}

void podcastManager::startEpisode(const QString& key, const QModelIndex& index, const QModelIndex& episode)
{
    const QString podcastTitle = index.data(Role::NameRole).toString();
    const QString title = episode.data(Role::EpisodeTitleRole).toString();
    const QString date =
        AsciiDate::format(episode.data(Role::EpisodeDateRole).toDateTime(), QStringLiteral("yyyy-MM-dd"));
    const QString url = episode.data(Role::EpisodeUrlRole).toString();

    const QString folder =
        folderWithSlash(settingsBase::getPodcastFolder()) + makeCanonicalFileName(podcastTitle) + QLatin1Char('/');
    QDir().mkpath(folder);
    // Date and title pass the rule together, so a feed's title cannot name another folder.
    const QString pattern =
        folder + makeCanonicalFileName(date + QLatin1Char('_') + title) + QStringLiteral("%1") + safeExtension(url);

    // The fields are filled before startWorker(), because the worker's onSuccess() passes them on
    // to the store.
    auto* worker = new podcastWorker();
    worker->podcastId = index.data(Role::IdRole).toInt();
    worker->episodeTitle = title;
    worker->episodeDescription = episode.data(Role::DescriptionRole).toString();
    worker->episodeDate = date;
    startWorker(worker, key, url, pattern);
}
