#pragma once
#include "data/cloudrecordingWorker.h"

// Downloads one podcast episode; on success the store records the episode with its file.
class podcastWorker : public cloudrecordingWorker
{
    Q_OBJECT
public:
    int podcastId = 0;
    QString episodeTitle;
    QString episodeDescription;
    QString episodeDate; // "yyyy-MM-dd"

protected:
    // Logs the download under the name the episode really gets (the free name, suffix included).
    void onFileOpened() override;
    bool onSuccess() override;
};
