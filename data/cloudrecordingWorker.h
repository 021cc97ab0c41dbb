#pragma once
#include "data/DownloadStore.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Fetches one URL into one new local file on the thread it was moved to (a download thread,
// DownloadThreads), reports the percentage received and exactly one result, then deletes
// itself. What arrives is written as it arrives, through a bounded read buffer, so memory
// stays flat whatever the file's size. This kind hands a finished server-side recording to
// the store as a local recording.
class cloudrecordingWorker : public QObject
{
    Q_OBJECT
public:
    cloudrecordingWorker();
    ~cloudrecordingWorker() override;

    QString url;
    // Target name with "%1" where a free-name suffix may go; the chosen name once started.
    QString fileName;
    QString id;
    QFile file;
    int lastPercent = -1;
    qint64 lastWritten = 0;
    // Takes the finished file (a queued call: the store lives on the main thread).
    QPointer<DownloadStore> store;

    // The n-th free-name suffix: "" for 0, "_01".."_09", then "_10", "_11", ...
    static QString nameSuffix(int n);
    // A download fails when no byte arrives for this long (tests shorten it).
    static int stallTimeoutMs();
    static void setStallTimeoutMs(int ms);
    // The most the network holds unread for one download; it stops reading while the disk lags.
    static constexpr qint64 readBufferBytes = 256 * 1024;
    // Redirects followed before a download fails.
    static constexpr int maxRedirects = 50;

public slots:
    virtual void startDownload();
    virtual void downloadFinished(QNetworkReply* reply);
    virtual void onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void onRedirected(QUrl url);

signals:
    void ready(QString recording_id, QString result);
    void progress(QString recordingId, int progress_prozent);

protected:
    // Called once the target file is open under its chosen name, before the request goes out.
    virtual void onFileOpened() { }
    // The kind's step after the file is complete; false when the hand-over could not be queued.
    virtual bool onSuccess();
    // Ends the download with "failed": the partial file is removed, nothing is registered.
    void fail(QNetworkReply* reply);
    void finish(QNetworkReply* reply);
    bool appendToFile(const char* data, qint64 size);
    // Moves everything the reply holds to the file; false when a write failed.
    bool drain(QNetworkReply* reply);

private:
    bool openFreeFile();
    // Asks for url; each redirect is a request of its own, so a reply is one answer, whose
    // headers alone say what its body is.
    void request(const QUrl& url);
    void onMetaData();
    void followRedirect(QNetworkReply* reply, const QUrl& target);
    void onReadyRead();
    bool bodyComplete(QNetworkReply* reply) const;

    QNetworkReply* m_reply = nullptr;
    QByteArray m_chunk; // one read's worth, reused
    qint64 m_bytesWritten = 0;
    bool m_opened = false;
    bool m_writeFailed = false;
    bool m_reported = false;
    int m_redirects = 0;
};
