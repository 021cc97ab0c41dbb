#pragma once
#include <QJsonObject>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class audioPlayer;

// Everything the player bar's play path asks of the world outside the bar: the audio player,
// the episode downloads, the store's detail lookups and the portal. The bar goes through one
// of these so that its tests can record the calls instead of playing.
class PlayPathCalls
{
public:
    enum class Details
    {
        Station,
        CloudRecording,
        Podcast,
        LocalPodcast
    };

    virtual ~PlayPathCalls() = default;

    virtual void stop() = 0;
    virtual void playChannel(const QVariant& stationId) = 0;
    virtual void playLocalRecording(const QVariant& recordingId, int fileNumber) = 0;
    virtual void playCloudRecording(const QVariant& recordingId) = 0;
    virtual void playPodcast(const QModelIndex& episode) = 0;
    virtual void playExternUrl(const QModelIndex& row) = 0;
    virtual void seek(int seconds) = 0;
    virtual void startDownload(const QModelIndex& podcast, const QModelIndex& episode) = 0;
    // The answer comes back through the store's detail signals.
    virtual void requestDetails(Details kind, const QString& id) = 0;
    // Sent without waiting for the reply.
    virtual void post(const QJsonObject& request) = 0;
};

// The calls as the program makes them: through the bar's audio player, the episode download
// manager, the store and the portal.
class AudioPlayPathCalls : public PlayPathCalls
{
public:
    explicit AudioPlayPathCalls(audioPlayer* player)
        : m_player(player)
    { }

    void stop() override;
    void playChannel(const QVariant& stationId) override;
    void playLocalRecording(const QVariant& recordingId, int fileNumber) override;
    void playCloudRecording(const QVariant& recordingId) override;
    void playPodcast(const QModelIndex& episode) override;
    void playExternUrl(const QModelIndex& row) override;
    void seek(int seconds) override;
    void startDownload(const QModelIndex& podcast, const QModelIndex& episode) override;
    void requestDetails(Details kind, const QString& id) override;
    void post(const QJsonObject& request) override;

private:
    audioPlayer* m_player;
};
