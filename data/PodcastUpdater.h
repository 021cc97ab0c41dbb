#pragma once
#include <QModelIndex>
#include <QObject>
#include <QString>

// Copies a newly subscribed podcast, its episodes and its logo into the store. Created with
// new and no parent; deletes itself once it has copied its podcast.
class PodcastUpdater : public QObject
{
    Q_OBJECT
public:
    explicit PodcastUpdater(QString podcastId);

    void start(QString podcastId);

public slots:
    void onPodcastDetails(QModelIndex index);

private:
    QString m_podcastId;
    bool m_done = false;
};
