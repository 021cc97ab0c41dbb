#pragma once
#include "data/cloudrecordingWorker.h"

// Downloads a plain file and only reports the result.
class filedownloadWorker : public cloudrecordingWorker
{
    Q_OBJECT
protected:
    bool onSuccess() override;
};
