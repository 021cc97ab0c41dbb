// The window's start-up clean-up of recordings that no recorder finished. The recorder never
// runs it: the window's own on-touch recordings are running rows too. A row whose end lies ahead
// is left to the recorder, which records it on (or is recording it).
#include "service/DeadRecordings.h"

#include "audio/LeftRecordingFiles.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/RecordingRowWrites.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QVariant>

namespace {
const QString kTimeFormat = QStringLiteral("yyyyMMddhhmmss");
}

int DeadRecordings::statusFromFiles(const QStringList& files, const QDateTime& plannedEnd)
{
    QDateTime lastWrite;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // Only a regular file of its own counts; a link could name anything.
        if (!info.isFile() || info.isSymLink() || info.size() <= 0)
            continue;
        if (!lastWrite.isValid() || info.lastModified() > lastWrite)
            lastWrite = info.lastModified();
    }
    if (!lastWrite.isValid())
        return RecordingStatus::UnknownError;
    // A recorder that went away while the file was still growing left it short.
    if (plannedEnd.isValid() && lastWrite.msecsTo(plannedEnd) > EndToleranceSeconds * 1000)
        return RecordingStatus::ConnectionLost;
    return RecordingStatus::Finished;
}

int DeadRecordings::statusOfRecording(const QString& id, const QDateTime& plannedEnd)
{
    // Files whose rows never reached the store (their recorder went away meanwhile) are adopted
    // first: they are what the recording got.
    const QModelIndex row = Database::instance()->getLocalRecordingDetailsFromHash(id);
    if (!row.isValid())
        return statusFromFiles(Database::instance()->getRecordingFilesFromRecording(id), plannedEnd);
    return statusFromFiles(LeftRecordingFiles::adopt(row).all, plannedEnd);
}

void PlayerMainBase::checkDeadRunningRecordings()
{
    const QString limit = AsciiDate::format(Clock::now(), kTimeFormat);
    QList<QPair<QString, QDateTime>> dead;
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("select id, endTime from localRecordings where status in (1) AND endTime < ?"));
        q.addBindValue(limit);
        if (!SqlExec::run(q))
            return;
        while (q.next())
            dead.append({q.value(0).toString(), AsciiDate::dateTime(q.value(1).toString(), kTimeFormat)});
    }
    // A recorder that finishes the row meanwhile wins. Queued behind the adopted file rows, and
    // the window's start does not wait for a locked store.
    for (const auto& recording : dead) {
        const QString id = recording.first;
        // The lists read the row (and its adopted files) afresh once it is written.
        RecordingRowWrites::finish(id, DeadRecordings::statusOfRecording(id, recording.second),
                                   [id] { Database::instance()->removeLocalRecordingFromHash(id); });
    }
}
