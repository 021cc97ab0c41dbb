#pragma once
#include "platform/AudioFormat.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

class CAudioPlay;
class MAC_Streamer;

// An output of the player: takes, one buffer at a time, either the input packets (stream 0)
// or the decoded PCM (stream 1). Devices belong to whoever made them and are attached to one
// player after another.
class cOutputDevice : public QObject
{
    Q_OBJECT
public:
    explicit cOutputDevice(QObject* parent = nullptr);
    ~cOutputDevice() override;

    // Takes the buffer described by the delivery fields (may block until it can).
    virtual void AddData() = 0;
    virtual void setPlayer(CAudioPlay* player) = 0;
    virtual void lock() { }
    virtual void unlock() { }
    // Ready for a new source.
    virtual void Init() = 0;
    virtual void Reset() = 0;
    // Waits until everything taken is played or written.
    virtual void WaitForDeviceFinished() = 0;
    virtual void DeInit() { }
    // Drops what is queued for playing at once (pause, stop); the player is stopped next. Returns
    // the source's position where the sound stopped, -1 when the device cannot tell.
    virtual double Silence() { return -1.0; }
    // Seconds of the source played so far, as heard; -1 when the device cannot tell.
    virtual double heardPosition() { return -1.0; }
    // The source is about to jump (a seek it has accepted: it is told only once nothing can refuse
    // the seek any more): what it still delivers before the jump, and what is queued and not heard
    // yet, may go. Told before the source moves, so that the jump's first buffer always comes after
    // it. Any thread; never waits.
    virtual void jumpComing() { }
    virtual qint64 bytesWritten() { return 0; }
    virtual qint64 recordedSeconds() { return 0; }
    virtual void setFileName(QString name) { Q_UNUSED(name) }
    virtual QString fileName() { return QString(); }

    // Receives the band levels as posted events. The audio thread reads it and posts under
    // spectrumLock; swap it through setSpectrumReceiver so an old receiver can go right after.
    std::atomic<QObject*> spectrumReceiver{nullptr};
    QMutex spectrumLock;
    // Waits for a post in progress, swaps the receiver and drops the levels still queued for the
    // old one: once this returns nothing more reaches the old receiver. GUI thread.
    void setSpectrumReceiver(QObject* receiver);
    // Posts the levels to the receiver, if any; the audio thread. While held, merges them instead.
    void postSpectrum(const QList<int>& levels);
    // While the receiver's decay runs it collects the levels at each of its steps: the device
    // holds them meanwhile (each band's highest) and posts nothing, so a playing stream does not
    // wake the GUI thread once per buffer as well. Hands over what was held since the last call,
    // true if anything was; `keepHolding` says whether the device goes on holding, for `receiver`
    // only while it is the one levels go to. A new receiver ends the holding. GUI thread.
    bool takeHeldSpectrum(QObject* receiver, QList<int>& levels, bool keepHolding);
    // The player this device was last attached to; another player leaves it alone.
    CAudioPlay* attachedTo = nullptr;
    // Held levels, guarded by spectrumLock.
    bool spectrumHeld = false;
    bool spectrumPending = false;
    QList<int> heldLevels;

    int streamIndex = 0;                  // 0: input packets, 1: decoded PCM
    const StreamFormat* format = nullptr; // the source's format of that stream, once prepared

    // Delivery fields, set right before each AddData().
    MAC_Streamer* source = nullptr;
    char* data = nullptr;
    qint64 dataBytes = 0;
    qint64 dataPackets = 0;
    PacketDescription* packetDescriptions = nullptr;
    // The buffer does not follow on from the one before (a seek): a new start for what shapes the sound.
    bool startsAnew = false;

signals:
    void FileSizeChanged();
    void BufferCountChanged(int count);
    void Error(int code);
    void FileCreated(QString filename);
    void RecordingFinished();
    // A sound server hears the playback again after an Error() that said none did.
    void OutputRestored();
    // A sound server (or the null output chosen) takes the playback's first sound.
    void OutputStarted();
};
