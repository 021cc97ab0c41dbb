/*
 * Runs one playback on a thread of its own. A source is opened first, which sets seekable or
 * broadcast; Start or StartAt then launches run(), which picks the reader by these flags and stays
 * in its loop until that ends. Stop asks the readers to end and waits for the thread before it
 * closes the decoders. The device list is guarded by devicesMutex, and a device's attachedTo names
 * the player it belongs to now, so one handed on to another player is left alone.
 */
#include "audio/CAudioPlay.h"
#include "audio/MAC_FileRead.h"
#include "audio/MAC_HTTPRead.h"
#include "audio/cOutputDevice.h"

#include <QMutexLocker>

CAudioPlay::CAudioPlay()
    : QThread(nullptr)
{
    streamReader = new MAC_HTTPRead(this);
    fileReader = new MAC_FileRead(this);
    fileReader->Reset();
    if (MAC_Streamer* s = streamReaderBase())
        s->Reset();
}

CAudioPlay::~CAudioPlay()
{
    // Set before Exit(), so that run() leaves without its end-of-data step once the reader
    // returns. The readers are deleted only after the thread has ended, since its loop runs inside
    // them.
    destroying = true;
    Exit();
    wait();
    delete fileReader;
    fileReader = nullptr;
    delete streamReader;
    streamReader = nullptr;
}

MAC_Streamer* CAudioPlay::streamReaderBase() const
{
    return streamReader;
}

bool CAudioPlay::Init()
{
    resetRequested = false;
    paused = false;
    seekable = false;
    broadcast = false;
    status = 0;
    return true;
}

bool CAudioPlay::PlayFile(char* path)
{
    seekable = fileReader->InitFile(path);
    return seekable;
}

bool CAudioPlay::Start(qint64 seconds, int unused)
{
    Q_UNUSED(unused)
    bool result = false;
    if (!isRunning())
        result = StartAt(double(seconds));
    else if (seekable)
        result = seek(int(seconds));
    // A stream has no position to report on, so its answer is whether a broadcast is open, not
    // whether this call started anything.
    return seekable ? result : broadcast.load();
}

bool CAudioPlay::StartAt(double seconds)
{
    bool result = false;
    // Seek before the thread runs, so the first block is not read twice.
    if (seekable && !isRunning())
        result = fileReader->SeekTo(seconds);
    if (!isRunning())
        start(QThread::InheritPriority);
    // True only when the seek before the start succeeded. A stream gets false here although its
    // thread was started.
    return result;
}

void CAudioPlay::stopReaders()
{
    fileReader->Stop();
    if (MAC_Streamer* s = streamReaderBase())
        s->Stop();
}

bool CAudioPlay::Stop()
{
    // The order matters: the wait relies on the readers having been told to stop, and the decoders
    // may be in use until the thread is gone.
    stopReaders();
    wait();
    fileReader->decoder.Close();
    if (MAC_Streamer* s = streamReaderBase())
        s->decoder.Close();
    // With both flags cleared, run() finds no reader, so a source must be opened again before the
    // next start.
    seekable = false;
    broadcast = false;
    return true;
}

void CAudioPlay::resetReadersAndDevices()
{
    // Raised before the wait, so a loop that ends meanwhile takes the reset branch in run()
    // instead of the end-of-data one. It is lowered only when the thread is gone and everything is
    // reset.
    resetRequested = true;
    wait();
    fileReader->Reset();
    if (MAC_Streamer* s = streamReaderBase())
        s->Reset();
    ResetDevices();
    resetRequested = false;
    seekable = false;
    broadcast = false;
}

void CAudioPlay::Reset()
{
    status = 0;
    resetReadersAndDevices();
}

bool CAudioPlay::Exit()
{
    // The devices are reset while they are still attached, as ResetDevices() skips those that are
    // not. Only then are they let go, without DeInit.
    Stop();
    status = 0;
    resetReadersAndDevices();
    QMutexLocker guard(&devicesMutex);
    for (cOutputDevice* dev : qAsConst(devices))
        if (dev->attachedTo == this)
            dev->attachedTo = nullptr;
    devices.clear();
    copyDevicesForJumps();
    deviceAttached = false;
    return true;
}

bool CAudioPlay::Pause()
{
    paused = true;
    return true;
}

bool CAudioPlay::Resume()
{
    paused = false;
    return true;
}

bool CAudioPlay::seek(int seconds)
{
    return seekTo(double(seconds));
}

bool CAudioPlay::seekTo(double seconds)
{
    if (!seekable)
        return false;
    // The devices hear of it while the reader stands still. Told before the seek took the reader's
    // lock, they would drop its blocks as fast as it read them, and under load it could read to the
    // file's end before the seek got the lock: the seek refused and the rest of the file gone.
    return fileReader->SeekTo(seconds, [this] { jumpComing(); });
}

void CAudioPlay::jumpComing()
{
    QMutexLocker guard(&jumpMutex);
    for (cOutputDevice* dev : qAsConst(jumpTargets))
        if (dev->attachedTo == this) // one that moved on to another player is not told
            dev->jumpComing();
}

void CAudioPlay::copyDevicesForJumps()
{
    // Taken inside devicesMutex; taking the two in the opposite order elsewhere could deadlock.
    // Each change of the device list must be followed by this copy, or a seek tells the wrong
    // devices.
    QMutexLocker guard(&jumpMutex);
    jumpTargets = devices;
}

long CAudioPlay::GetFileDuration()
{
    return seekable ? fileReader->durationSeconds() : 0;
}

void CAudioPlay::SetOutputDevice(cOutputDevice* device)
{
    if (!device)
        return;
    {
        QMutexLocker guard(&devicesMutex);
        // Attaching twice would deliver every buffer twice (and re-create a writer's file).
        if (devices.contains(device))
            return;
    }
    // Init runs without devicesMutex, and the device joins the list only afterwards, so nobody
    // walking the list meets it half set up.
    deviceAttached = true;
    device->setPlayer(this);
    device->Init();
    QMutexLocker guard(&devicesMutex);
    device->attachedTo = this;
    devices.append(device);
    copyDevicesForJumps();
}

void CAudioPlay::ContinueOutputDevice(cOutputDevice* device)
{
    if (!device)
        return;
    QMutexLocker guard(&devicesMutex);
    if (devices.contains(device))
        return;
    device->setPlayer(this);
    // From here on the earlier player's Exit, Close and ResetDevices pass this device by.
    device->attachedTo = this;
    devices.append(device);
    copyDevicesForJumps();
    deviceAttached = true;
}

void CAudioPlay::RemoveOutputDevice(cOutputDevice* device)
{
    if (!device)
        return;
    QMutexLocker guard(&devicesMutex);
    if (devices.contains(device)) {
        // A device that now belongs to another player must not be shut down under it; it only
        // leaves this list. One without an owner is still shut down here.
        if (device->attachedTo == this || !device->attachedTo) {
            device->DeInit();
            device->attachedTo = nullptr;
        }
        devices.removeAll(device);
        copyDevicesForJumps();
    }
    deviceAttached = !devices.isEmpty();
}

void CAudioPlay::DetachDevices()
{
    QMutexLocker guard(&devicesMutex);
    for (cOutputDevice* dev : qAsConst(devices))
        if (dev->attachedTo == this)
            dev->attachedTo = nullptr;
    devices.clear();
    copyDevicesForJumps();
    deviceAttached = false;
}

QList<cOutputDevice*> CAudioPlay::attachedDevices()
{
    QMutexLocker guard(&devicesMutex);
    return devices;
}

void CAudioPlay::ResetDevices()
{
    QMutexLocker guard(&devicesMutex);
    const QList<cOutputDevice*> list = devices;
    for (cOutputDevice* dev : list)
        if (dev->attachedTo == this) // a device that moved on to another player is not ours to reset
            dev->Reset();
}

bool CAudioPlay::Close()
{
    // Shuts the devices down but keeps them in the list and attached, unlike RemoveOutputDevice().
    QMutexLocker guard(&devicesMutex);
    const QList<cOutputDevice*> list = devices;
    for (cOutputDevice* dev : list)
        if (dev->attachedTo == this)
            dev->DeInit();
    return true;
}

void CAudioPlay::OnStatus(int value)
{
    status = value;
    if (value == 1)
        emit endOfFile();
}

void CAudioPlay::OnTimeChange(int position, int duration)
{
    // The receivers show whole seconds: the same report again would only wake the window.
    const qint64 report = (qint64(position) << 32) | quint32(duration);
    // Position sits in the upper 32 bits and duration, made unsigned so a negative one cannot
    // spill over, in the lower. Position 2 with duration 10 gives 8589934602; the same report
    // again gets that value back from the exchange and ends here.
    if (lastTimeReport.exchange(report) == report && position != 0)
        return;
    emit timeChanged(position, duration);
}

void CAudioPlay::onStreamInfo()
{
    emit streamParamsChanged(codecName, bitrate, nChannels, samplesPerSec, avgBytesPerSec);
}

void CAudioPlay::SetBitrate(int kbps)
{
    // The known rate follows every positive value, while bitrate takes a value only as long as it
    // is 0. Starting from 0, 128 and then 192 leave bitrate at 128 and knownBitrate at 192.
    if (kbps > 0)
        knownBitrate = kbps;
    if (bitrate == 0)
        bitrate = kbps;
}

void CAudioPlay::run()
{
    MAC_Streamer* reader = nullptr;
    // A broadcast wins over a file; with neither flag set the thread ends at once.
    if (broadcast)
        reader = streamReaderBase();
    else if (seekable)
        reader = fileReader;
    if (!reader)
        return;
    reader->Start();
    if (resetRequested) {
        ResetDevices();
        return;
    }
    if (destroying)
        return;
    // The data ran out by itself rather than through a stop. The flag is used up here, and status
    // is not cleared on this path, unlike after a stop.
    if (reader->endOfData && !reader->stopRequested) {
        reader->endOfData = false;
        reader->InitEOF();
        return;
    }
    status = 0;
}
