// The recorder's loops: due planned recordings and the twelve-hour cycle.
#include "service/PlayerDaemon.h"

#include "audio/audioPlayer.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/QueuedSetting.h"
#include "data/RecordingJournal.h"
#include "data/RecordingStatus.h"
#include "data/SqlExec.h"
#include "data/StoreWriteQueue.h"
#include "service/DeadRecordings.h"
#include "service/DueRecordings.h"
#include "service/PlannedRecordingStation.h"
#include "service/PodcastRefresh.h"

#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

namespace {
// A row as the store has it once the writes that still wait for it are in: those a recorder that
// went away left in the journal say what it had done with the row.
bool rowAfterWaitingWrites(const QString& id, DueRecordings::Orphan* row, int* status)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select status,startTime,endTime from localRecordings where id = ?"));
    q.addBindValue(id.toLongLong());
    if (!SqlExec::run(q) || !q.next())
        return false;
    *status = RecordingJournal::statusAfter(q.value(0).toInt(), StoreWriteQueue::instance()->writesWaiting(id));
    *row = {id, AsciiDate::dateTime(q.value(1).toString(), AsciiDate::storedFormat()),
            AsciiDate::dateTime(q.value(2).toString(), AsciiDate::storedFormat())};
    return true;
}
}

void PlayerDaemon::checkNextRecording()
{
    if (m_quitting)
        return;
    // A store that did not open (a data folder that could not be written) is opened again at
    // every pass; without a file nothing is due.
    if (!Database::isOpen())
        Database::instance()->finishOpening();
    if (Database::isOpen()) {
        // Without the lock another recorder may have come up while the store was closed.
        if (!m_takeOver && !m_lookedWithStore) {
            m_lookedWithStore = true;
            if (quitIfAnotherAnswers())
                return;
        }
        // What a dead recorder left waits for an open store; it goes ahead of every take.
        takeUpJournal();
        const QDateTime now = Clock::now();
        // The row of a recording started here may still say "planned" while its mark waits for
        // the store: what this recorder started is never started again.
        QSet<QString> passedOver = m_startedIds;
        const QList<DueRecordings::Orphan> rows = journalledRows(now, &passedOver);
        if (m_takeOver)
            takeOverRunningRows(now, DueRecordings::orphaned(now, passedOver) + rows);
        const DueRecordings::Due due = DueRecordings::due(now, passedOver);
        // Without the lock another recorder may have come up since the last look: a row is taken
        // only by the recorder that carries it out, so it looks before every take.
        if (!due.isEmpty() && !m_takeOver && quitIfAnotherAnswers())
            return;
        // One recording starts per pass, the earliest. Rows whose end passed while no recorder ran
        // cost no pass: each ends at once (-4, or by files left), oldest first, ahead of the one
        // that starts (their station lookups would drop its pending one).
        QStringList taken = due.missed;
        if (!due.next.isEmpty())
            taken << due.next;
        for (const QString& id : qAsConst(taken)) {
            DueRecordings::take(id);
            AddToLog(QStringLiteral("aufnahme starten...") + id);
            startPlanned(id, false);
        }
        // A setup that met the other process's lock is finished once the recordings are on their way.
        if (!Database::isReady())
            Database::instance()->finishOpening();
    }
    QTimer::singleShot(5000, this, &PlayerDaemon::checkNextRecording);
}

QList<DueRecordings::Orphan> PlayerDaemon::journalledRows(const QDateTime& now, QSet<QString>* passedOver) const
{
    // A row whose writes from the journal are not in the store yet is what they make of it: a
    // row taken and running is taken over now (its files from there count), a row ended is left
    // alone; none is taken afresh before them.
    QList<DueRecordings::Orphan> rows;
    const QSet<QString> held = StoreWriteQueue::instance()->rowsHeldInJournal();
    for (const QString& id : StoreWriteQueue::instance()->rowsWaitingForJournal()) {
        if (m_startedIds.contains(id))
            continue;
        passedOver->insert(id);
        DueRecordings::Orphan row;
        int status = 0;
        if (m_takeOver && rowAfterWaitingWrites(id, &row, &status) && status == RecordingStatus::Running
            && row.start.isValid() && row.start < now.addSecs(DueRecordings::LeadSeconds)
            && row.start < row.end
            // A row with a file held in the journal is recorded on, never judged without it.
            && !(held.contains(id) && !(row.end > now.addSecs(DueRecordings::ResumeMarginSeconds))))
            rows << row;
    }
    return rows;
}

void PlayerDaemon::takeOverLeftRows()
{
    if (m_quitting || !m_takeOver || !Database::isOpen())
        return;
    takeUpJournal();
    const QDateTime now = Clock::now();
    QSet<QString> passedOver = m_startedIds;
    const QList<DueRecordings::Orphan> rows = journalledRows(now, &passedOver);
    takeOverRunningRows(now, DueRecordings::orphaned(now, passedOver) + rows);
}

void PlayerDaemon::takeOverRunningRows(const QDateTime& now, const QList<DueRecordings::Orphan>& rows)
{
    for (const DueRecordings::Orphan& row : rows) {
        m_startedIds.insert(row.id);
        if (row.end.isValid() && row.end > now.addSecs(DueRecordings::ResumeMarginSeconds)) {
            AddToLog(QStringLiteral("aufnahme uebernommen...") + row.id);
            startPlanned(row.id, true);
        } else {
            // Over: what its files hold is what it got, as the window's start-up check judges.
            const int status = DeadRecordings::statusOfRecording(row.id, row.end);
            AddToLog(QStringLiteral("aufnahme uebernommen, beendet mit %1...").arg(status) + row.id);
            DueRecordings::settle(row.id, status);
        }
    }
}

void PlayerDaemon::startPlanned(const QString& id, bool takenOver)
{
    m_startedIds.insert(id);
    // A recording folder the window set but could not store before it ended is where this records.
    QueuedSetting::takeUpKept({QStringLiteral("re_getRecFolder")});
    // Until it begins: a recorder that goes away before leaves the row to be judged as missed.
    RecordingJournal::Entry taken;
    taken.op = QStringLiteral("taken");
    taken.id = id;
    RecordingJournal::append(taken);
    PlannedRecordingStation::forgetCachedDetails(id);
    // It records, finishes the row and deletes itself; the pointer is kept only to end it
    // cleanly when the recorder is told to quit.
    auto* player = new audioPlayer();
    m_recordings.removeAll(QPointer<audioPlayer>());
    m_recordings << QPointer<audioPlayer>(player);
    if (takenOver)
        player->takeOverPlannedRecording(id);
    else
        player->startPlannedRecording(id);
}

void PlayerDaemon::updatePodcasts()
{
    if (m_quitting)
        return;
    if (podcasts && podcasts->isDue()) {
        // The rules are expanded under the store's write lock, taken with a short wait: while
        // the other process holds it (or the file is not open) the cycle waits for a later pass,
        // so the loop, and the recordings it carries out, never sit in the store's busy wait.
        DbTransaction rules(CycleLockWaitMs);
        if (rules.active()) {
            AddToLog(QStringLiteral("Überprüfen Podcasts..."));
            // The podcast walk goes on step by step; the rules and the upload run at once.
            podcasts->startCycle();
            PlayerMainBase::computeManuelPeriodicalRecordings();
            rules.commit();
            updateBroadcastPeriodicalRecordings();
            sendRuntimeData();
        }
    }
    QTimer::singleShot(5000, this, &PlayerDaemon::updatePodcasts);
}

int PlayerDaemon::runningRecordings() const
{
    int n = 0;
    for (const QPointer<audioPlayer>& p : m_recordings)
        n += p ? 1 : 0;
    return n;
}

void PlayerDaemon::finishRecordings()
{
    const QList<QPointer<audioPlayer>> players = m_recordings;
    m_recordings.clear();
    for (const QPointer<audioPlayer>& p : players) {
        if (!p)
            continue;
        const QString id = p->plannedId;
        const bool writing = p->mode == 2;
        // Stopping finishes the writer's file and, while it records, the row: it did not run
        // to its end.
        p->stop();
        // A row the store does not take before the process ends stays "running": the next
        // recorder takes it over, so the write may be lost without losing the recording.
        // The set, not the recorder: the exit's last flush runs after the recorder is gone.
        std::weak_ptr<QSet<QString>> unwritten = m_unwrittenAtQuit;
        auto written = [unwritten, id] {
            if (const auto ids = unwritten.lock())
                ids->remove(id);
        };
        if (writing) {
            // Only a row still running changes: the audio engine's own finish wins.
            m_unwrittenAtQuit->insert(id);
            DueRecordings::endedEarly(id, written);
            AddToLog(QStringLiteral("aufnahme beendet...") + id);
        } else if (!id.isEmpty()) {
            m_unwrittenAtQuit->insert(id);
            DueRecordings::returnToPlan(id, written);
            AddToLog(QStringLiteral("aufnahme zurueckgestellt...") + id);
        }
        delete p.data();
    }
}
