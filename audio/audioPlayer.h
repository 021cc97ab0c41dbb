#pragma once
#include "base/playerWidgetBase.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>

class CAudioPlay;
class QTimer;
class cOutputDevice;
class openUrlThread;
class playerTracking;

// The one object through which the program plays and records: stations by id, external
// stream URLs, local recordings, Funkwolke recordings and podcast episodes. It resolves the
// item, runs a player core for it, attaches the output device and tells its owner through
// its signals. The window keeps one for its player bar; the recorder makes one per planned
// recording, which deletes itself when the recording ends.
//
// Playback lives in audioPlayer.cpp, recording in audioPlayerRecording.cpp and the file
// play paths in audioPlayerFiles.cpp.
class audioPlayer : public QObject
{
    Q_OBJECT
public:
    explicit audioPlayer(QObject* parent = nullptr);
    ~audioPlayer() override;

    struct Quality
    {
        int kbps;
        int hz;
        bool vbr;
    };
    // Recording quality 1..9; anything else is the highest quality without VBR.
    static Quality recordingQualityTable(int quality);
    // Part length in seconds for the auto-cut setting; -1 for a value outside the table.
    static int recordingAutoCutTable(int setting);
    // The recording base name of a local recording row, made safe as a file name.
    static QString recordingBaseName(const QModelIndex& recording);
    // The title of a local recording file: "Folge p/n (Datei i/m)" or "<day>, dd.MM.yyyy (Datei i/m)"
    // (day names in German); empty when there is nothing to show.
    static QString localRecordingTitle(const QModelIndex& recording, int fileIndex, int fileCount);

    // Playback (the window's player bar).
    void playChannel(QVariant stationId);
    void playExternUrl(QModelIndex index);
    void playlocalRecording(QVariant recordingId, int fileIndex);
    void playCloudRecording(QVariant recordingId);
    void playPodcast(QModelIndex episode);
    void play(QModelIndex index);
    void playStream(QVariant streamId, QString streamUrl);
    void stop();
    // A seek to the second a file was paused at goes to where its sound stopped. While a file is
    // paused (stopped where it was heard) a seek moves where the next play resumes. Before the start
    // is the start.
    void seek(int seconds);
    QString getUrl() const { return url; }
    QVariant getStreamId() const { return streamId; }

    // How long a station's play waits for its details before it shows that the station cannot be
    // reached; a later answer still plays. Tests shorten it.
    static void setStationDetailWait(int ms);
    static int stationDetailWait();
    // True while a station's play waits for its details and the wait has not ended.
    bool awaitsStationDetails() const;
    // True while this station's play is under way: its details are awaited, its stream opens or plays.
    bool playsStation(const QString& stationId) const;

    // Recording.
    // A planned recording whose stream drops (or ends early) reopens it after these delays,
    // doubling from the first up to the last, until its end time; tests shorten them.
    static void setReopenDelays(int firstMs, int maxMs);
    void startPlannedRecording(QString id);
    // A planned recording marked running by a recorder that is gone: made at its time when its
    // start lies ahead, else recorded on from now into a further file; either way its earlier
    // files stay and it ends as not run whole when its start had passed.
    void takeOverPlannedRecording(QString id);
    void startOnTouchRecording(QString id);
    void stopRecording();
    bool startRecording(QString baseName, int fallback);

    cOutputDevice* outputDevice = nullptr;
    cOutputDevice* writer = nullptr;
    CAudioPlay* player = nullptr;
    QVariant streamId;
    QString url;
    int mode = 0;
    QPersistentModelIndex recordingIndex;
    int fileCounter = 0;
    int autoCutSeconds = 0;
    QString plannedId;
    bool endOfFileReached = false;
    double resumePosition = -1.0; // where the sound of the file stopped last, as heard
    long resumeDuration = 0;      // that file's length (seconds): a seek while paused stays within it
    // A file's reading starts once the turn that played it is over, from where a seek in that turn
    // asked (startFile).
    bool fileStartPending = false;
    double fileStartAt = 0.0;
    openUrlThread* openThread = nullptr;
    bool abortOpen = false;
    playerTracking* tracking = nullptr;
    bool trackingStarted = false;
    QString fileTemplate;
    QString codecName; // shown again once a sound server hears the stream again
    // The episode playing counts as listened once a sound server takes its sound (episode URL,
    // podcast id); empty when it counted or nothing is due.
    QString pendingListenUrl;
    QString pendingListenPodcast;

signals:
    void info(playerWidgetBase::INFOTYPE kind, QString text);
    void timeChanged(int position, int duration);
    void streamParamsChanged(QString codec_name, int bitrate, int nChannels, int samplesPerSec, int avgBytesPerSec);
    void endOfFile(bool reachedEnd);
    void recordingFinished();

public slots:
    void onPlayChannelResp(QModelIndex index);
    void onStationDetailOverdue();
    void onOpenThreadFinished();
    void onTimeChanged(int position, int duration);
    void onTitleChanged(QString title);
    void onStreamParamsChanged(QString codec_name, int bitrate, int nChannels, int samplesPerSec, int avgBytesPerSec);
    void onEndOfFile();
    void onPlayCloudRecordingResp(QModelIndex index);
    void onPlayLocalRecordingResp(QModelIndex index);
    void onStartLocalRecordingResp(QModelIndex index);
    void onStartOnTouchRecordingResp(QModelIndex index);
    void watchRecording();
    void reopenLostStream();
    void onFileCreated(QString filename);
    void onFileSizeChanged();
    void onRecordingFinished();
    void onError(int err);
    void onOutputRestored();
    void onOutputStarted();

private:
    void resetDisplay(const QString& loadingText);
    // Creates the player core of a playback; fileEnd connects its end of file.
    void startPlayerCore(bool fileEnd);
    void playFile(const QString& path);
    // Makes the sound output for the file play paths, or readies the one there is.
    void prepareSoundOutput();
    void startFile();
    // Counts the listen of the episode playing, once.
    void countPendingListen();
    void startOpening(const QString& streamUrl, const QString& name);
    // Forgets the detail lookups of play paths still waiting for their answer.
    void dropPlayLookups();
    void releaseWriter(cOutputDevice* old);
    // The next free part name of the recording whose first file is firstPath.
    static QString nextFreeFileName(cOutputDevice* device, const QString& firstPath);
    // Hands the writer its next part's name once it holds more than partSeconds; any thread.
    static bool cutPartIfDue(cOutputDevice* device, int partSeconds, const QString& firstPath);
    // Gives the planned row its final status unless it has one already.
    void finishRunningRow(int status);
    // The log lines of a planned recording: its end with the final status (once), and a stream
    // that could not be opened with the status the recording will end with.
    void logPlannedEnd(int status);
    void logStreamUnreachable();
    void registerFile(const QString& recordingId, const QString& filename);
    // Marks a file the writer made with its row; a mark that cannot be set is logged. Any thread.
    static void markFile(const QString& path, const QString& recordingId);
    // The end of a planned recording: final status, stop, deletion.
    void endPlannedRecording();
    // The status a recording ends with: 2, or what went wrong (-2 nothing recorded, 3 storage
    // full, -3 the stream was lost for part of the span or a planned recording was stopped early).
    int recordingEndStatus() const;
    // A planned recording stopped before its end time (not by its own end).
    bool plannedStoppedEarly() const;
    // The player core of a planned recording ended before the end time: reopen the stream later.
    void scheduleReopen();
    // A planned recording whose stream plays and whose start has passed begins writing now.
    void beginPlannedIfDue(const QDateTime& now);

    // Ids are compared as numbers where both are numbers, else as text.
    static bool sameId(const QString& a, const QString& b);

    QString requestedStationId;           // the station whose details the play path waits for
    QString playingStationId;             // the station whose stream opens or plays
    QTimer* stationDetailTimer = nullptr; // ends the wait for those details on screen
    QString requestedRecordingId;         // the local or Funkwolke recording a file play path waits for
    QString requestedOnTouchId;           // the row of the on-touch recording being started
    bool recordingOpen = false;           // a recording was started and its row not finished yet
    bool plannedEnded = false;            // the planned recording has ended (deletion pending)
    bool takenOver = false;               // the row was left running by a recorder that is gone
    bool resumedLate = false;             // taken over after its start had passed
    int earlierFiles = 0;                 // file rows the recording had when it started here
    std::atomic<int> filesMade{0};        // files the writers of this recording actually created
    bool connectionLost = false;          // the planned recording's stream dropped at least once
    bool storageFull = false;             // a write failed for want of space
    bool fileNotCreated = false;          // a writer found no folder that took its file
    bool endLogged = false;               // the planned recording's end is in the log
    bool openFailureLogged = false;       // its stream's failure to open is in the log
    bool reopening = false;               // a reopen waits or is opening; the writer goes on in it
    bool streamWasUp = false;             // the planned recording's stream has run at some point
    int reopenDelayMs = 0;                // the next reopen's delay; 0 before the first drop
    qint64 streamStartedMs = 0;           // when the current stream began (monotonic), for the back-off
    QString firstFilePath;                // the template with no part suffix
    QStringList earlierFileNames;         // the files a row taken over had (rows and adopted)
};
