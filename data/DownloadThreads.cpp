/*
 * Spreads workers over a few lasting threads. place() picks a thread under g_lock, counts the
 * worker on it and moves it there; the worker's destruction takes the count back through
 * release(). The lock covers the list and its counts, because both functions can run on different
 * threads.
 */
#include "data/DownloadThreads.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QThread>
#include <QThreadStorage>
#include <QVector>

namespace {
struct Slot
{
    QThread* thread;
    int running;
};

QMutex g_lock;
QVector<Slot> g_threads;
QThreadStorage<QNetworkAccessManager*> g_managers; // deleted on its own thread as that thread ends

void stopAll()
{
    QMutexLocker lock(&g_lock);
    for (const Slot& s : qAsConst(g_threads)) {
        s.thread->quit();
        // A download still running is cut off with the process; its thread is left to it.
        if (s.thread->wait(3000))
            delete s.thread;
    }
    g_threads.clear();
}

void release(QThread* thread)
{
    QMutexLocker lock(&g_lock);
    for (Slot& s : g_threads)
        if (s.thread == thread)
            --s.running;
}
}

void DownloadThreads::place(QObject* worker)
{
    QThread* target = nullptr;
    {
        QMutexLocker lock(&g_lock);
        Slot* best = nullptr;
        for (Slot& s : g_threads)
            if (!best || s.running < best->running)
                best = &s;
        // A thread running 3 workers still takes a fourth; when the least busy one has 4, a new
        // thread starts. Once 8 exist, the least busy takes more, so no worker is turned away.
        if (!best || (best->running >= downloadsPerThread && g_threads.size() < maxThreads)) {
            if (g_threads.isEmpty())
                qAddPostRoutine(stopAll);
            auto* thread = new QThread();
            thread->setObjectName(QStringLiteral("download"));
            thread->start(QThread::InheritPriority);
            g_threads.append(Slot{thread, 0});
            // Taken anew, since append() may have moved the slots in memory.
            best = &g_threads.last();
        }
        ++best->running;
        target = best->thread;
    }
    worker->moveToThread(target);
    // With no receiver object given, release() runs directly on whichever thread destroys the
    // worker.
    QObject::connect(worker, &QObject::destroyed, [target] { release(target); });
}

QNetworkAccessManager* DownloadThreads::networkManager()
{
    if (!g_managers.hasLocalData())
        g_managers.setLocalData(new QNetworkAccessManager());
    return g_managers.localData();
}

int DownloadThreads::threadCount()
{
    QMutexLocker lock(&g_lock);
    return g_threads.size();
}
