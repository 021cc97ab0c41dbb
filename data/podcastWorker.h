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
    bool onSuccess() override;
};
