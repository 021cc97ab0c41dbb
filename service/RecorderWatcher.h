#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

// The window's watch over its recorder. It holds a connection to the recorder's presence
// socket (and never writes to it: any byte ends the recorder). When that connection closes,
// or no recorder answers a later look, it starts a new recorder and logs why, unless a live
// recorder still holds the one-recorder lock (one that is finishing its files, or whose socket
// file went away): that one is left alone and looked at again later.
// A stop the window makes on purpose (RecorderStop) holds: the stopped recorder is not
// replaced. The hold ends, and a recorder is started, at the recorder's lead before the next
// planned recording or once the program's file on disk has been replaced, whichever comes
// first; a recorder started elsewhere that answers ends it too.
// A started recorder that never answers is tried again later each time, but at once when what
// decides its start has changed since (the lock file, the data folder's room, the program file).
class RecorderWatcher : public QObject
{
    Q_OBJECT
public:
    explicit RecorderWatcher(const QString& program, QObject* parent = nullptr);
    ~RecorderWatcher() override;

    // Starts watching after firstLookMs (a recorder the window has just started needs a moment
    // to listen).
    void start(int firstLookMs = 0);
    // Connected to a recorder that answers.
    bool isWatching() const { return m_attached; }
    // The recorder was stopped on purpose and no other has answered since: none is started.
    bool isHeld() const { return m_held; }

    // After the socket closed, the wait before the next look (a clean end of a recorder
    // releases its lock meanwhile).
    static constexpr int defaultLookAgainMs = 1000;
    // The wait after a start (or while a live recorder holds the lock) before the next look;
    // it doubles with every start that brought no recorder, up to maxRetryMs.
    static constexpr int defaultRetryMs = 3000;
    static constexpr int maxRetryMs = 5 * 60 * 1000;
    void setTimings(int lookAgainMs, int retryMs);

    // The process id of a live process holding the recorder lock, else 0.
    static qint64 liveLockHolder();

signals:
    // A recorder answers (the first one, or one started after the last went away).
    void attached();
    // This watcher has started a recorder; `why` is the logged reason.
    void recorderStarted(const QString& why);

private:
    void look();
    void onConnected();
    void onClosed();
    void onError();
    void noAnswer();
    void onStopOnPurpose();
    void dropSocket();
    void lookAgainIn(int ms);
    // Ends the hold when the next planned recording is due or the program file was replaced.
    bool holdEnds();

    // What a start of the recorder depends on, to see whether a start that failed may now succeed.
    struct StartConditions
    {
        QByteArray lockFile;
        QByteArray program;
        bool folderTakesFiles = false;
        bool operator==(const StartConditions& o) const
        {
            return lockFile == o.lockFile && program == o.program && folderTakesFiles == o.folderTakesFiles;
        }
    };
    StartConditions startConditions() const;

    QString m_program;
    QLocalSocket* m_socket = nullptr;
    QTimer m_next;
    bool m_attached = false;
    bool m_held = false;
    // The recorder that held the lock when the stop was asked for: while it finishes it is not
    // taken for one started elsewhere.
    qint64 m_stoppedPid = 0;
    // Why the recorder is missing, for the log line of the start.
    QString m_why;
    int m_startsWithoutAnswer = 0;
    // A recorder that did not answer is started again after this wait, or at once when the start
    // conditions differ from those seen at the first look after the last start.
    QElapsedTimer m_sinceStart;
    int m_startWaitMs = 0;
    StartConditions m_seenAfterStart;
    bool m_seenAfterStartValid = false;
    // The program file as it was when the stop was asked for.
    QByteArray m_heldProgram;
    qint64 m_loggedHolder = 0;
    int m_lookAgainMs = defaultLookAgainMs;
    int m_retryMs = defaultRetryMs;
};
