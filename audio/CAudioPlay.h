#pragma once
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <limits>

class MAC_HTTPRead;
class MAC_FileRead;
class MAC_Streamer;
class cOutputDevice;

// The player core: one object per playback. Its thread runs the reading loop of the stream
// or the file reader; the readers decode and hand every buffer to the attached devices.
class CAudioPlay : public QThread
{
    Q_OBJECT
public:
    CAudioPlay();
    ~CAudioPlay() override;

    bool Init();
    // Opens a stream URL on the opening thread, with the playlist fallback (CAudioPlayOpen.cpp).
    bool Open(QString url);
    bool PlayFile(char* path);
    bool Start(qint64 seconds, int unused = 0);
    // A file from a moment within a second, read from there on (a position outside it: from its start).
    bool StartAt(double seconds);
    bool Stop();
    bool Exit();
    void Reset();
    bool Pause();
    bool Resume();
    bool seek(int seconds);
    bool seekTo(double seconds); // within a second

    bool IsSeekable() const { return seekable; }
    bool IsBroadcast() const { return broadcast; }
    long GetFileDuration();
    void SetOutputDevice(cOutputDevice* device);
    // Attaches a device that goes on from an earlier player as it is (a writer keeps its open
    // file): no Init.
    void ContinueOutputDevice(cOutputDevice* device);
    void RemoveOutputDevice(cOutputDevice* device);
    void ResetDevices();
    bool Close();
    void OnStatus(int value);
    // Called by the output for every buffer (several a second): passes on only a changed
    // position or duration, and every report at 0 (a start).
    void OnTimeChange(int position, int duration);
    void onStreamInfo();
    void SetBitrate(int kbps);
    // Playlist parsing of a reply that is no stream (with the stream opening).
    void ParsePlaylist(QString text);
    bool ParseASX(QStringList lines);
    bool ParseASXREF(QStringList lines);
    bool ParsePLS(QStringList lines);
    bool ParseM3U(QStringList lines);

    // Detaches every device (without DeInit), so a device shared with the next player is
    // not reset under it by this player's late deletion.
    void DetachDevices();
    // A copy of the attached devices.
    QList<cOutputDevice*> attachedDevices();

    MAC_HTTPRead* streamReader = nullptr;
    MAC_FileRead* fileReader = nullptr;
    QList<cOutputDevice*> devices;
    QMutex devicesMutex;
    std::atomic<int> status{0};
    std::atomic<bool> resetRequested{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> destroying{false};
    std::atomic<bool> deviceAttached{false};
    QStringList playlistEntries;
    int playlistIndex = 0;
    int bitrate = 0;
    // The source's real bit rate in kbit/s (icy-br or the stream parser), 0 when unknown; the
    // decoded stream's announcement shows it instead of the PCM figure.
    std::atomic<int> knownBitrate{0};
    QString codecName;
    int nChannels = 0;
    int samplesPerSec = 0;
    int avgBytesPerSec = 0;
    std::atomic<bool> seekable{false};
    std::atomic<bool> broadcast{false};

signals:
    void timeChanged(int position, int duration);
    void titleChanged(QString title);
    void streamParamsChanged(QString codec_name, int bitrate, int nChannels, int samplesPerSec, int avgBytesPerSec);
    void endOfFile();

protected:
    void run() override;

private:
    MAC_Streamer* streamReaderBase() const;

    std::atomic<qint64> lastTimeReport{std::numeric_limits<qint64>::min()};
    // The devices a seek tells at once (cOutputDevice::jumpComing): a copy of `devices`, under a lock
    // of its own, since the player thread holds devicesMutex while a device waits for its buffer.
    QMutex jumpMutex;
    QList<cOutputDevice*> jumpTargets;
    void copyDevicesForJumps(); // devicesMutex held
    void jumpComing();
    void stopReaders();
    void resetReadersAndDevices();
};
