#pragma once
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>

class DownloadStore;
class cloudrecordingWorker;

// Starts downloads of server-side recordings into the recording folder and keeps each
// download's progress code for the views: -1 none, -5 details asked, 0..100 running.
// Every download that reached -5 ends with exactly one `done`.
class cloudRecordingManager : public QObject
{
    Q_OBJECT
public:
    enum downloadProgress
    {
        NoDownload = -1,
        DetailsRequested = -5
    };

    explicit cloudRecordingManager(QObject* parent = nullptr);

    static cloudRecordingManager* instance();

    void startDownload(QString id);
    int getProgress(QString id);

    // The file-system-safe form of a title.
    static QString makeCanonicalFileName(QString name);

    // What answers the detail lookups and takes the finished files: the Database, unless a
    // test set a stand-in (nullptr restores the Database).
    static DownloadStore* store();
    static void setStore(DownloadStore* store);

    QHash<QString, int> progressTable;

public slots:
    virtual void onWorkerReady(QString recordingId, QString status);
    void onWorkerFinished();
    void onWorkerProgress(QString recordingId, int progress);
    void onRecordingDownloadResp(QModelIndex index);

signals:
    void done(QString id, bool ok);
    void updateProgress(QString id);

protected:
    // Runs the worker on a download thread; it starts fetching 100 ms later.
    void startWorker(cloudrecordingWorker* worker, const QString& key, const QString& url, const QString& pattern);
    // Ends a download that never got a worker: the entry goes, `done(key, false)` follows.
    void abandon(const QString& key);
    // The folder with one trailing separator.
    static QString folderWithSlash(QString folder);
    // ".<ext>" when the URL's file name ends in 1 to 8 letters or digits after its last dot, else ".mp3".
    static QString safeExtension(const QString& url);
};

extern cloudRecordingManager* gManager;
