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

public slots:
    void onRecordingDownloadResp(QModelIndex index, int seq);

private:
    void episodeStep(const QString& key, const QModelIndex& index, int seq);
};

extern podcastManager* gPodcastManager;
