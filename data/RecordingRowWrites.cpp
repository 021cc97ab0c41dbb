#include "data/RecordingRowWrites.h"

#include "data/RecordingJournal.h"
#include "data/StoreWriteQueue.h"

#include <QDir>
#include <QFileInfo>

namespace {
RecordingJournal::Entry entry(const QString& op, const QString& id)
{
    RecordingJournal::Entry e;
    e.op = op;
    e.id = QString::number(id.toLongLong());
    return e;
}
}

void RecordingRowWrites::markRunning(const QString& id)
{
    StoreWriteQueue::instance()->enqueue(entry(QStringLiteral("running"), id));
}

void RecordingRowWrites::addFile(const QString& id, const QString& filename, int index, std::function<void()> inserted)
{
    RecordingJournal::Entry e = entry(QStringLiteral("file"), id);
    // One spelling for one file: a folder typed with a trailing slash names it as any other.
    e.file = QDir::cleanPath(filename);
    // Whoever takes the entry up checks the file against the folder it was made in, which the
    // settings may no longer name.
    e.folder = QFileInfo(e.file).path();
    e.index = index;
    StoreWriteQueue::instance()->enqueue(e, std::move(inserted), true);
}

void RecordingRowWrites::finish(const QString& id, int status, std::function<void()> done)
{
    RecordingJournal::Entry e = entry(QStringLiteral("status"), id);
    e.status = status;
    StoreWriteQueue::instance()->enqueue(e, std::move(done));
}

void RecordingRowWrites::finishAtQuit(const QString& id, int status, std::function<void()> done)
{
    RecordingJournal::Entry e = entry(QStringLiteral("status"), id);
    e.status = status;
    StoreWriteQueue::instance()->enqueue(e, std::move(done), false, false);
}

void RecordingRowWrites::finishWithEnd(const QString& id, int status, const QString& endTime,
                                       std::function<void()> done)
{
    RecordingJournal::Entry e = entry(QStringLiteral("statusEnd"), id);
    e.status = status;
    e.endTime = endTime;
    StoreWriteQueue::instance()->enqueue(e, std::move(done));
}

// A quit's own ends are not kept on disk: a row whose end the store has not taken when the
// process goes stays running, and the next recorder records it on.
void RecordingRowWrites::finishStoppedEarly(const QString& id, std::function<void()> done)
{
    StoreWriteQueue::instance()->enqueue(entry(QStringLiteral("stoppedEarly"), id), std::move(done), false, false);
}

void RecordingRowWrites::returnToPlan(const QString& id, std::function<void()> done)
{
    StoreWriteQueue::instance()->enqueue(entry(QStringLiteral("toPlan"), id), std::move(done), false, false);
}
