#pragma once
#include "data/DetailModel.h"
#include "data/podcastMyDataModel.h"
#include "models/podcastMyDataModelDaemon.h"

#include <QDateTime>
#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QTimer>

class PodcastEpisodeStore;

// The recorder's podcast cycle: the subscribed podcasts of the portal, page by page; the
// details of each, stored with its episodes (vanished episodes without a file go); then the
// automatic download of new episodes as the stored mode says. One podcast or episode per
// step, so the recorder's event loop stays free.
//
// Each cycle has a number of its own: a step, a detail answer or a finished download of an
// earlier cycle changes nothing, so a cycle that starts while the previous one still waits
// never walks the same counters twice.
class PodcastRefresh : public QObject
{
    Q_OBJECT
public:
    // active: the recorder's form. The inactive form (the one-shot recorder object) ignores
    // every detail answer and finished download.
    explicit PodcastRefresh(bool active, QObject* parent = nullptr);

    static const int CycleSeconds = 43200;
    // Pause between two steps (1000 ms); tests shorten it.
    static int stepMs();
    static void setStepMs(int ms);
    // Steps a detail answer is awaited before the podcast is passed over for this cycle.
    static int detailWaitSteps();
    static void setDetailWaitSteps(int steps);

    // Whether twelve hours have passed since the last cycle started.
    bool isDue() const;
    // Starts a cycle: forgets the cached podcast details, asks for the first page and stamps
    // the start. Whatever an earlier cycle still waits for is dropped.
    void startCycle();
    quint64 cycle() const { return m_cycle; }

    podcastMyDataModelDaemon podcastModel;
    QDateTime lastPodcastUpdate;
    bool podcastStepReady = false;
    int podcastPos = -1;
    int episodePos = 0;
    bool podcastRefreshPhase = false;

signals:
    // The download walk is over for this cycle (no further podcast, or mode 0).
    void downloadWalkEnded();

public slots:
    void onRowsInserted(QModelIndex parent, int first, int last);
    void getNextPodcast();
    void onPodcastDetails(QModelIndex index);
    void getNextPodcastFolgen();
    void onPodcastDownloadDone(QString key, bool ok);

private:
    void arm(void (PodcastRefresh::*step)());
    void storeDetails(const QModelIndex& index);
    void onStored();

    bool m_active;
    quint64 m_cycle = 0;
    QTimer m_step;
    void (PodcastRefresh::*m_nextStep)() = nullptr;
    QString m_awaitedPodcast;  // id whose details the detail walk waits for
    QString m_awaitedDownload; // key of the download the download walk waits for
    int m_waitedSteps = 0;
    PodcastEpisodeStore* m_store = nullptr;      // the podcast whose details are being stored
    QSet<QString> m_skipped;                     // podcasts without details this cycle: left as they are
    DetailModel<podcastMyDataModel> m_partModel; // each podcast with the one episode the walk is at
};
