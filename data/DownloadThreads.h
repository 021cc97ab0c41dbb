#pragma once
#include <QObject>

class QNetworkAccessManager;
class QThread;

// The threads that file downloads run on. They are started on demand and kept for the life of
// the process: a thread that ends leaves its malloc arena behind, with whatever a download
// freed in it, so short-lived download threads kept tens of MiB for good. A worker placed here
// runs on the least busy thread and deletes itself after its result.
class DownloadThreads
{
public:
    // Downloads one thread runs at once before another thread is started.
    static constexpr int downloadsPerThread = 4;
    static constexpr int maxThreads = 8;

    // Moves the worker to a download thread; it is counted there until it is destroyed.
    static void place(QObject* worker);
    // The calling download thread's one network access manager (made on first use there).
    static QNetworkAccessManager* networkManager();
    // Threads started so far (they never end before the application does).
    static int threadCount();
};
