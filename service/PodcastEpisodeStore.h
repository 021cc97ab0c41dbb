#pragma once
#include "data/podcastSeriesDataModel.h"

#include <QElapsedTimer>
#include <QModelIndex>
#include <QObject>
#include <QTimer>

// Stores one podcast of the portal's details with its episode list: the podcast row, then the
// episodes slice by slice, each slice one transaction of about sliceMs, with the event loop
// running between them, so that a list of tens of thousands of episodes never holds the
// recorder's main thread (its due loop, a recording's end) for more than a slice. Episodes
// that left the list and have no file are deleted at the end.
class PodcastEpisodeStore : public QObject
{
    Q_OBJECT
public:
    // podcast: the detail row; what the store needs of it is taken at once.
    PodcastEpisodeStore(const QModelIndex& podcast, QObject* parent = nullptr);
    // Gone before its end (a new cycle, the recorder quitting): the podcast's episodes lose
    // their removal marks again, so no later clean-up deletes one that is still listed.
    ~PodcastEpisodeStore() override;

    // Stores the podcast row and the first slice; the others follow from the event loop.
    void start();

    static int sliceMs();
    static void setSliceMs(int ms);

signals:
    // Every episode is stored and the vanished ones deleted.
    void finished();

private:
    void storeSlice();
    void finish();

    QModelIndex m_podcast;
    QString m_id;
    QString m_name;
    int m_podcastId = 0;
    podcastSeriesDataModel m_episodes;
    int m_next = 0;
    int m_added = 0;
    bool m_marked = false;
    bool m_done = false;
    QTimer m_slice;
};
