#pragma once
#include "data/cloudRecordingManager.h"

// Starts downloads of podcast episodes into the podcast's own folder below the podcast folder.
// Keys are "<podcast id>|<episode row>"; a key already downloading is refused.
class podcastManager : public cloudRecordingManager
{
    Q_OBJECT
public:
    explicit podcastManager(QObject* parent = nullptr);

    static podcastManager* instance();

    void startDownload(QModelIndex podcast, QModelIndex episode);
    // The same for an episode taken from a part of a subscribed podcast's list, without reading
    // the whole list again: row is the episode's place in the whole list (newest first).
    void startDownload(QModelIndex podcast, QModelIndex episode, int row);

public slots:
    void onRecordingDownloadResp(QModelIndex index, int seq);

private:
    void episodeStep(const QString& key, const QModelIndex& index, int seq);
    void startEpisode(const QString& key, const QModelIndex& podcast, const QModelIndex& episode);
};

extern podcastManager* gPodcastManager;
