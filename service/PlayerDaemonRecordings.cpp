// The recorder's loops: due planned recordings and the twelve-hour cycle.
#include "service/PlayerDaemon.h"

#include "audio/audioPlayer.h"
#include "base/Clock.h"
#include "base/PlayerMainBase.h"
#include "service/DueRecordings.h"
#include "service/PlannedRecordingStation.h"
#include "service/PodcastRefresh.h"

#include <QTimer>

void PlayerDaemon::checkNextRecording()
{
    if (m_quitting)
        return;
    // The row of a recording started here may still say "planned" while its mark waits for the
    // store: what this recorder started is never started again.
    const QString id = DueRecordings::takeNext(Clock::now(), m_startedIds);
    if (!id.isEmpty()) {
        m_startedIds.insert(id);
        AddToLog(QStringLiteral("aufnahme starten...") + id);
        PlannedRecordingStation::forgetCachedDetails(id);
        // It records, finishes the row and deletes itself; the pointer is kept only to end
        // it cleanly when the recorder is told to quit.
        auto* player = new audioPlayer();
        m_recordings.removeAll(QPointer<audioPlayer>());
        m_recordings << QPointer<audioPlayer>(player);
        player->startPlannedRecording(id);
    }
    QTimer::singleShot(5000, this, &PlayerDaemon::checkNextRecording);
}

void PlayerDaemon::updatePodcasts()
{
    if (m_quitting)
        return;
    if (podcasts && podcasts->isDue()) {
        AddToLog(QStringLiteral("Überprüfen Podcasts..."));
        // The podcast walk goes on step by step; the rules and the upload run at once.
        podcasts->startCycle();
        PlayerMainBase::computeManuelPeriodicalRecordings();
        updateBroadcastPeriodicalRecordings();
        sendRuntimeData();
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
        if (writing) {
            // Only a row still running changes: the audio engine's own finish wins.
            DueRecordings::endedEarly(id);
            AddToLog(QStringLiteral("aufnahme beendet...") + id);
        } else if (!id.isEmpty()) {
            DueRecordings::returnToPlan(id);
            AddToLog(QStringLiteral("aufnahme zurueckgestellt...") + id);
        }
        delete p.data();
    }
}
