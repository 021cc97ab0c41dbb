#pragma once
#include "data/podcastSeriesDataModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

// Stores one podcast of the portal's details with its episode list: the podcast row, then the
// episodes slice by slice, each slice one transaction of about sliceMs, with the event loop
// running between them, so that a list of tens of thousands of episodes never holds the
// recorder's main thread (its due loop, a recording's end) for more than a slice. Episodes
// that left the list and have no file are deleted with the last slice.
//
// Between two slices the store stays free for pauseMs: the other process's writes wait in
// SQLite's busy handler, which looks again only every few to 100 ms, and slices back to back
// left it no moment to get in until the whole list was stored.
//
// A slice waits only lockWaitMs for the other process's lock. One that cannot begin, or whose
// statement or commit fails, keeps nothing and is tried again from its first episode after a
// pause (doubling from firstRetryMs to maxRetryMs), so a locked store never holds the thread
// for the store's busy wait and no episode is skipped.
class PodcastEpisodeStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int lockWaitMs = 20;
    static constexpr int firstRetryMs = 250;
    static constexpr int maxRetryMs = 8000;
    static constexpr int pauseMs = 30;

    // podcast: the detail row; its episode list is copied at start().
    PodcastEpisodeStore(const QModelIndex& podcast, QObject* parent = nullptr);
    // Gone before its end (a new cycle, the recorder quitting): the podcast's episodes lose
    // their removal marks again when the store lets them (marks left behind only ever count
    // for this podcast's next store).
    ~PodcastEpisodeStore() override;

    // Stores the first slice (with the podcast row and the marks); the others follow from the
    // event loop.
    void start();

    static int sliceMs();
    static void setSliceMs(int ms);

signals:
    // Every episode is stored and the vanished ones deleted.
    void finished();

private:
    void runSlice();
    // One transaction; false when it kept nothing (locked, a statement or the commit failed).
    bool storeSlice();
    void finish();

    QPersistentModelIndex m_podcast; // until the first slice is in
    QString m_id;
    QString m_name;
    int m_podcastId = 0;
    podcastSeriesDataModel m_episodes;
    int m_next = 0;
    int m_added = 0;
    int m_removed = 0;
    bool m_marked = false;  // the podcast row and the marks are in
    bool m_cleaned = false; // the last slice, with the delete, is in
    bool m_done = false;
    bool m_waitLogged = false;
    int m_retryMs = 0;
    QTimer m_slice;
};
