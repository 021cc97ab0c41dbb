// The window's start-up clean-up of recordings that no recorder finished. The recorder never
// runs it: the window's own on-touch recordings are running rows too. A row whose end lies ahead
// is left to the recorder, which records it on (or is recording it).
#include "service/DeadRecordings.h"

#include "audio/LeftRecordingFiles.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/RecordingRowWrites.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"
#include "data/StoreWriteQueue.h"
#include "service/JournalFileCheck.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {
// How long the window's start waits for the store for each write a recorder left in the journal.
constexpr int kJournalWaitMs = 250;

// A row without sound of its own whose recorder noted why: the status it had decided on (an
// unreachable stream), or that it had taken the row and not begun it when it went away.
int knownCause(const QString& id, int status, const QList<RecordingJournal::Entry>& journal)
{
    bool taken = false;
    int cause = 0;
    for (const RecordingJournal::Entry& note : RecordingJournal::notesIn(journal, id)) {
        if (note.op == QLatin1String("cause"))
            cause = note.status;
        else if (note.op == QLatin1String("taken"))
            taken = true;
    }
    if (cause != 0)
        return cause;
    return taken ? int(RecordingStatus::TimePassed) : status;
}
}

int DeadRecordings::statusFromFiles(const QStringList& files, const QDateTime& plannedEnd)
{
    return LeftRecordingFiles::statusFromFiles(files, plannedEnd);
}

int DeadRecordings::statusOfRecording(const QString& id, const QDateTime& plannedEnd)
{
    return statusOfRecording(id, plannedEnd, RecordingJournal::pending());
}

int DeadRecordings::statusOfRecording(const QString& id, const QDateTime& plannedEnd,
                                      const QList<RecordingJournal::Entry>& journal)
{
    // Files whose rows never reached the store (their recorder went away meanwhile) are adopted
    // first: they are what the recording got.
    const QModelIndex row = Database::instance()->getLocalRecordingDetailsFromHash(id);
    const int status = statusFromFiles(row.isValid() ? LeftRecordingFiles::adopt(row).all
                                                     : Database::instance()->getRecordingFilesFromRecording(id),
                                       plannedEnd);
    return status == RecordingStatus::UnknownError ? knownCause(id, status, journal) : status;
}

void PlayerMainBase::checkDeadRunningRecordings()
{
    // What recorders left waiting in the journal goes first: a row's status and files are what
    // they wrote. A row whose writes still wait for a locked store is left for later; a store that
    // is not open keeps the journal whole for a later check.
    if (!Database::isOpen())
        return;
    // Downloaded recordings whose rows an earlier run left waiting get them once the store lets it.
    Database::instance()->resumeCloudCopies();
    const QSet<QString> waiting = StoreWriteQueue::applyJournal(kJournalWaitMs, &JournalFileCheck::check);
    const QString limit = AsciiDate::format(Clock::now(), AsciiDate::storedFormat());
    QList<QPair<QString, QDateTime>> dead;
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("select id, endTime from localRecordings where status in (1) AND endTime < ?"));
        q.addBindValue(limit);
        if (!SqlExec::run(q))
            return;
        while (q.next()) {
            if (waiting.contains(QString::number(q.value(0).toLongLong())))
                continue;
            dead.append({q.value(0).toString(), AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat())});
        }
    }
    if (dead.isEmpty())
        return;
    // A recorder that finishes the row meanwhile wins. Queued behind the adopted file rows, and
    // the window's start does not wait for a locked store.
    const QList<RecordingJournal::Entry> journal = RecordingJournal::pending();
    for (const auto& recording : dead) {
        const QString id = recording.first;
        // The lists read the row (and its adopted files) afresh once it is written.
        RecordingRowWrites::finish(id, DeadRecordings::statusOfRecording(id, recording.second, journal),
                                   [id] { Database::instance()->removeLocalRecordingFromHash(id); });
    }
}
