/*
 * Waits for the portal's details of one podcast, then writes the podcast and after it the episodes
 * to the store. The constructor already starts the request, and the answer arrives through a
 * Database signal that is not limited to this podcast.
 */
#include "data/PodcastUpdater.h"

#include "base/AsciiDate.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "data/podcastSeriesDataModel.h"

#include <QDateTime>

PodcastUpdater::PodcastUpdater(QString podcastId)
    : QObject(nullptr)
{
    start(podcastId);
}

void PodcastUpdater::start(QString podcastId)
{
    m_podcastId = podcastId;
    // Connected before the request goes out, so even an answer given during the call is not
    // missed.
    connect(Database::instance(), &Database::podcastDetailResp, this, &PodcastUpdater::onPodcastDetails);
    Database::getPodcastDetails(podcastId);
}

void PodcastUpdater::onPodcastDetails(QModelIndex index)
{
    // Answers for other podcasts are passed over, and a second one for this podcast must not copy
    // it again.
    if (m_done || index.data(kalvoroDataModel::IdRole).toString() != m_podcastId)
        return;
    m_done = true;
    disconnect(Database::instance(), nullptr, this, nullptr);

    Database* db = Database::instance();
    db->addPodcastToLocalPodcasts(index);

    podcastSeriesDataModel episodes(nullptr);
    episodes.podcastIndex = index;
    episodes.fetchMore(QModelIndex());
    const int podcastId = index.data(kalvoroDataModel::IdRole).toInt();
    for (int row = 0; row < episodes.rowCount(); ++row) {
        const QModelIndex episode = episodes.index(row, 0);
        db->addPodcastFolge(podcastId, episode.data(kalvoroDataModel::EpisodeTitleRole).toString(),
                            episode.data(kalvoroDataModel::DescriptionRole).toString(),
                            AsciiDate::format(episode.data(kalvoroDataModel::EpisodeDateRole).toDateTime(),
                                              QStringLiteral("yyyy-MM-dd")),
                            episode.data(kalvoroDataModel::EpisodeUrlRole).toString(), QString(), 0);
    }
    // Deferred, because this slot is still running on the object.
    deleteLater();
}
