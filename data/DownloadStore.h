#pragma once
#include <QModelIndex>
#include <QObject>
#include <QString>

// What the download managers and workers need of the store: the details of a server-side
// recording or of a podcast, and taking over a finished file. The Database is the one the
// program uses; tests put a stand-in in its place (cloudRecordingManager::setStore).
class DownloadStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for a server-side recording's details; they come as cloudrecordingsDetailResp,
    // during the call for an id already cached. False when the store cannot look them up.
    virtual bool requestCloudRecordingDetails(const QString& id) = 0;
    // The detail row of a podcast the portal listed, or of a subscribed one; invalid when unknown.
    virtual QModelIndex portalPodcastDetails(const QString& id) = 0;
    virtual QModelIndex subscribedPodcastDetails(const QString& id) = 0;

    // A downloaded server-side recording becomes a local one. On the store's thread.
    virtual void saveRecordingAsLokal(QString recording_id, QString filename) = 0;
    // A downloaded episode is stored with its file. On the store's thread.
    virtual void addPodcastFolge(int podcast_id, QString seqTitle, QString seqDescription, QString seqDate,
                                 QString file_url, QString file_name, qlonglong file_size) = 0;

signals:
    void cloudrecordingsDetailResp(QModelIndex index);
};
