#pragma once
#include "base/PlayerDaemonBase.h"
#include "service/DueRecordings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class PodcastRefresh;
class QLocalServer;
class audioPlayer;

// The recorder. The recorder instance (one per "daemon" process) answers its presence socket,
// starts every due planned recording and runs the twelve-hour cycle; the one-shot instance
// (no timers, no socket) does one job for the window or the store and is deleted after it.
class PlayerDaemon : public PlayerDaemonBase
{
    Q_OBJECT
public:
    // The recorder instance.
    explicit PlayerDaemon(QObject* parent);
    // The one-shot instance (the flag is not read): no timers, no socket.
    PlayerDaemon(QObject* parent, bool oneShot);
    ~PlayerDaemon() override;

    // The presence socket's name (a full path in the runtime folder on this system).
    static QString presenceSocketPath();

    // Ends every recording this recorder runs before its end time: a recording that writes has
    // its file finished and gets -3 (ended incorrectly; -2 without a file), its planned end
    // kept; one not recording yet goes back to the plan. Called when the recorder is told to quit.
    void finishRecordings();
    // Finishes the recordings, then ends the event loop (socket data, SIGTERM) once their rows
    // are written, or after quitWaitMs when the store stays locked.
    void quitRecorder(const QString& reason);
    // Together with the exit's own last try (the store's busy timeout) this bounds a quit; a row
    // whose status could not be written meanwhile stays "running" for the next recorder to take over.
    static constexpr int quitWaitMs = 5000;
    // How long the twelve-hour cycle waits for the store's write lock before it tries again at
    // the next pass.
    static constexpr int CycleLockWaitMs = 20;
    // Set by the process entry once it holds the one-recorder lock, or keeps a dead holder's
    // lock file (which keeps every other recorder out as well): then every row left running
    // that this recorder did not start belongs to a recorder that is gone, and the due loop
    // takes it over. Without either another recorder may live, and such rows stay its own.
    // The first time it is set and the store is open (else once the store opens) the recorder
    // takes up what earlier recorders left in the recording journal; a row with writes from there
    // takes its turn once they are in the store.
    void setTakesOverRunningRows(bool takeOver);
    // The rows of the recordings ended by the quit that the store has not taken yet. The set
    // outlives the recorder: the exit's last flush may still write some of them.
    std::shared_ptr<const QSet<QString>> rowsUnwrittenAtQuit() const { return m_unwrittenAtQuit; }
    // Logs each row that stays running for the next recorder to take over; after the last flush.
    static void logRowsLeftToNextRecorder(const QSet<QString>& ids);
    // The planned recordings this recorder has handed to the audio engine and that still run.
    int runningRecordings() const;
    // Another recorder answered on the presence socket as this one was to listen: this one
    // does not listen, and the process entry ends it.
    bool leftSocketToAnother() const { return m_leftSocketToAnother; }
    // Without the one-recorder lock another recorder may have come up meanwhile (one that found
    // no socket file, or started while the store was closed): when one answers on the socket
    // in this one's place, this one quits (its recordings end as on SIGTERM) and true is returned.
    bool quitIfAnotherAnswers();
    // How long a look for another recorder on the presence socket waits for it to answer.
    static constexpr int PresenceProbeMs = 500;

    // The podcast refresh and episode downloads of the cycle; the recorder instance's only.
    PodcastRefresh* podcasts = nullptr;
    QStringList broadcastRuleQueue;
    // Requests sent and not yet answered; the one-shot instance starts below zero and does
    // not count its request, so its answer takes it further below and it deletes itself.
    int broadcastRequestsPending = 0;
    QLocalServer* localServer = nullptr;

public slots:
    void onExternCall();
    void dataReadyRead();
    // One pass of the due-recording loop; re-arms itself.
    void checkNextRecording();
    // The twelve-hour check; re-arms itself.
    void updatePodcasts();
    void AddToInfo(QString text);
    // Asks for the next dates of a rule's broadcast (key with "###") outside the recorder's queue.
    void manuelUpdateBroadcastPeriodicalRecording(QString regularRecordingId, QString broadcast_id, int regularType);
    // Plans a local recording for every date of the answer and links it to the rule.
    void onUpdateBroadcastPeriodicalRecordings();
    // Queues every broadcast-following rule that needs dates and starts sending.
    void updateBroadcastPeriodicalRecordings();
    // Sends the next queued rule while fewer than two requests are in flight.
    void DoUpdateBroadcastPeriodicalRecordings();
    // Uploads the usage records; runtimeDataSend() follows (during the call when there are none).
    void sendRuntimeData();
    void onSendRuntimeData();

signals:
    // The usage upload has ended, whether rows were deleted or not.
    void runtimeDataSend();

private:
    void listenOnPresenceSocket();
    // Stops listening; removes the socket file at the presence name only when it is still this one's.
    void closePresenceSocket();

    // Takes up the journal of earlier recorders, once, when this recorder takes over rows and
    // its store is open.
    void takeUpJournal();
    // Ends the event loop, once.
    void endEventLoop();
    // Hands a due recording to a new audio engine object that records it and deletes itself.
    void startPlanned(const QString& id, bool takenOver);
    // Takes over the rows left running by a recorder that is gone.
    void takeOverRunningRows(const QDateTime& now, const QList<DueRecordings::Orphan>& rows);
    // The same, when this recorder takes over left rows (at the start, before the first pass).
    void takeOverLeftRows();
    // Rows whose writes wait in the journal (each is added to passedOver): those still running
    // once the writes are in, to be taken over.
    QList<DueRecordings::Orphan> journalledRows(const QDateTime& now, QSet<QString>* passedOver) const;

    QList<QPointer<audioPlayer>> m_recordings;
    // Every planned recording this recorder has started, whatever its row says now.
    QSet<QString> m_startedIds;
    // Recordings ended by the quit whose rows the store has not taken yet.
    std::shared_ptr<QSet<QString>> m_unwrittenAtQuit = std::make_shared<QSet<QString>>();
    bool m_takeOver = false;
    bool m_leftSocketToAnother = false;
    // Without the lock: looked for another recorder once the store was open (it looks again
    // before every take).
    bool m_lookedWithStore = false;
    // The probe of the own socket at the start connected: its connection is logged, the later
    // looks of this process are not.
    bool m_ownProbePending = false;
    // The socket file this recorder put at the presence name (device, inode, change time).
    QByteArray m_socketFileKey;
    bool m_journalTaken = false;
    bool m_quitting = false;
    bool m_loopEnded = false;
};
