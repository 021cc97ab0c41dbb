/*
 * Forwards each request of the play path, arguments unchanged, to the player passed in at
 * construction or to a shared service, keeping no state but that player pointer.
 */
#include "shell/PlayPathCalls.h"

#include "audio/audioPlayer.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/podcastManager.h"

void AudioPlayPathCalls::stop()
{
    // The pointer is used unchecked here and in the playback calls and seek below, so the player
    // must be non-null and outlive this object.
    m_player->stop();
}

void AudioPlayPathCalls::playChannel(const QVariant& stationId)
{
    m_player->playChannel(stationId);
}

void AudioPlayPathCalls::playLocalRecording(const QVariant& recordingId, int fileNumber)
{
    m_player->playlocalRecording(recordingId, fileNumber);
}

void AudioPlayPathCalls::playCloudRecording(const QVariant& recordingId)
{
    m_player->playCloudRecording(recordingId);
}

void AudioPlayPathCalls::playPodcast(const QModelIndex& episode)
{
    m_player->playPodcast(episode);
}

void AudioPlayPathCalls::playExternUrl(const QModelIndex& row)
{
    m_player->playExternUrl(row);
}

void AudioPlayPathCalls::seek(int seconds)
{
    m_player->seek(seconds);
}

void AudioPlayPathCalls::startDownload(const QModelIndex& podcast, const QModelIndex& episode)
{
    // Both indexes are passed on at once and not stored, as a QModelIndex can go stale when its
    // model changes.
    podcastManager::instance()->startDownload(podcast, episode);
}

void AudioPlayPathCalls::requestDetails(Details kind, const QString& id)
{
    // There is no default: a Details value added without a case here would start no lookup,
    // silently.
    switch (kind) {
    case Details::Station:
        Database::getStationDetails(id);
        break;
    case Details::CloudRecording:
        Database::getCloudrecordingsDetails(id);
        break;
    case Details::Podcast:
        Database::getPodcastDetails(id);
        break;
    case Details::LocalPodcast:
        Database::instance()->getLocalPodcastDetails(id);
        break;
    }
}

void AudioPlayPathCalls::post(const QJsonObject& request)
{
    PlayerMainBase::postData(request);
}
