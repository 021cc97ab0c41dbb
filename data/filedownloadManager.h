#pragma once
#include "data/cloudRecordingManager.h"

// Downloads one plain file into the temporary folder under the key "file".
class filedownloadManager : public cloudRecordingManager
{
    Q_OBJECT
public:
    explicit filedownloadManager(QObject* parent = nullptr);

    void startDownload(QString url);

public slots:
    void onWorkerReady(QString filename, QString status) override;
};
