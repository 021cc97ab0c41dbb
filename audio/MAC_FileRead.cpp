/*
 * Reads a local audio file in blocks of packets and passes each block to the decoder and then to
 * the data stream buffer. InitFile must succeed before Start: it opens the file, picks the input
 * format, sizes the buffers and sets up the decoder. Start then calls ReadData until the data
 * ends, a read fails or a stop is asked for, and closes the file. SeekTo only records a target;
 * the next ReadData carries out the jump. Both take fileMutex, which guards the open file and the
 * packet to read next.
 */
#include "audio/MAC_FileRead.h"
#include "audio/CAudioPlay.h"
#include "audio/SeekPreroll.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

MAC_FileRead::MAC_FileRead(CAudioPlay* owner, QObject* parent)
    : MAC_Streamer(owner, parent)
{ }

MAC_FileRead::~MAC_FileRead()
{
    Reset();
}

void MAC_FileRead::Reset()
{
    Stop();
    decoder.Close();
    {
        // This guard needs its own scope: QMutex is not recursive, so holding it on to the second
        // guard below would deadlock.
        QMutexLocker guard(&fileMutex);
        audioFile.reset();
    }
    Init();
    QMutexLocker guard(&fileMutex);
    nextPacket = 0;
}

bool MAC_FileRead::InitFile(char* path)
{
    Init();
    if (!path)
        return false;
    const QString file = QFile::decodeName(path);
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;

    // Held until the method returns, also during the calls to the owner, so these must not come
    // back into SeekTo on this thread.
    QMutexLocker guard(&fileMutex);
    audioFile = AudioFileReader::open(file);
    if (!audioFile)
        return false;
    auto fail = [this]() {
        audioFile.reset();
        return false;
    };

    double seconds = audioFile->estimatedDuration();
    // Beyond 268000 seconds the estimate is replaced by one from the size at 16000 bytes a second:
    // 32000000 bytes give 2000 seconds.
    if (seconds > 268000.0)
        seconds = double(audioFile->audioDataByteCount() / 16000);
    duration = seconds;
    if (owner)
        owner->OnTimeChange(0, durationSeconds());

    ChannelLayoutInfo layout;
    const bool hasLayout = audioFile->channelLayout(&layout);
    if (!chooseInputFormat(audioFile->formatList(), hasLayout ? &layout : nullptr))
        return fail();
    codecConfig = audioFile->codecConfig();
    magicCookie = audioFile->magicCookie();
    magicCookieSize = uint32_t(magicCookie.size());

    // The rate of the file as stored (a float WAV is 2822 kbit/s), not that of the decoded stream.
    if (owner)
        owner->SetBitrate(int(audioFile->bitRate() / 1000));
    AdjustBuffer(audioFile->packetSizeUpperBound(), 0);
    const StreamFormat& in = streamFormat[0];
    // Only packets of varying size or length need descriptions; an empty list reaches the reader
    // and the decoder as a null pointer.
    if (in.bytesPerPacket == 0 || in.framesPerPacket == 0)
        inputPacketDescriptions.assign(packetsPerBuffer[0], PacketDescription());
    else
        inputPacketDescriptions.clear();
    if (inputBufferCapacity != bufferBytes[0] || inputBuffer.size() != bufferBytes[0]) {
        inputBuffer.assign(bufferBytes[0], 0);
        inputBufferCapacity = bufferBytes[0];
    }
    InitOutputDecoder();
    if (decoder.failed)
        return fail();
    nextPacket = 0;
    return true;
}

unsigned int MAC_FileRead::ReadData()
{
    uint32_t bytes = inputBufferCapacity;
    uint32_t packets = packetsPerBuffer[0];
    bool jumped = false;
    SeekPreroll::Plan preroll;
    {
        QMutexLocker guard(&fileMutex);
        if (!audioFile || inputBuffer.empty())
            return 0;
        // Taken with the read: a seek between the two would mark a block from before it.
        jumped = seekPending.exchange(false);
        preroll.startPacket = nextPacket;
        if (jumped)
            preroll = SeekPreroll::plan(streamFormat[0], audioFile->bitRate(), seekFrame, nextPacket,
                                        streamFormat[1].sampleRate);
        PacketDescription* descs = inputPacketDescriptions.empty() ? nullptr : inputPacketDescriptions.data();
        // bytes and packets go in as the room available and come back as what was read.
        const PlatformStatus st =
            audioFile->readPackets(preroll.startPacket, &bytes, descs, &packets, inputBuffer.data());
        if (st != kPlatformOk) {
            readError = true;
            return 0;
        }
        if (packets == 0)
            return 0;
        // Counts from where the read began, not from the seek target: a start at 95 with 40
        // packets read gives 135.
        nextPacket = preroll.startPacket + packets;
    }
    if (jumped) {
        if (decoder.converter) {
            decoder.converter->reset();
            decoder.converter->dropFrames(preroll.dropFrames);
        }
        pcmStartsAnew = true;
    }
    if (!decoder.failed) {
        PacketDescription* descs = inputPacketDescriptions.empty() ? nullptr : inputPacketDescriptions.data();
        Decode(bytes, packets, inputBuffer.data(), descs);
        // With a duration of 180.0 and a position of 180.4, lastPosition keeps 180.4 while
        // position is cut to 180.0. A duration of 0 sets no cap.
        if (position != lastPosition) {
            lastPosition = position;
            if (position > duration && duration > 0)
                position = duration;
        }
        AddDataStreamBuffer(inputBuffer.data(), bytes, packets, descs, 0);
    }
    return packets;
}

void MAC_FileRead::Start()
{
    if (owner)
        owner->status = 8;
    while (!(owner && (owner->resetRequested || owner->destroying)) && !stopRequested && !endOfData && !readError) {
        // While paused nothing is read and endOfData stays unset, so a seek is still accepted; the
        // loop's stop conditions are checked again after each sleep.
        if (owner && owner->paused) {
            QThread::msleep(100);
            continue;
        }
        // A read error ends the loop without counting as the end of the data.
        if (ReadData() == 0 && !readError)
            endOfData = true;
    }
    QMutexLocker guard(&fileMutex);
    audioFile.reset();
}

bool MAC_FileRead::Seek(int seconds)
{
    return SeekTo(double(seconds));
}

bool MAC_FileRead::SeekTo(double seconds, const std::function<void()>& announce)
{
    QMutexLocker guard(&fileMutex);
    // The negated comparisons also refuse NaN. A target at or past the duration is refused, so an
    // unknown duration of 0 allows no seek.
    if (!audioFile || !(duration > seconds) || endOfData || stopRequested || !(seconds >= 0.0))
        return false;
    if (announce)
        announce();
    const StreamFormat& in = streamFormat[0];
    const int64_t frame = int64_t(double(int64_t(in.sampleRate)) * seconds);
    int64_t packet;
    // At 44100 Hz, 2.5 seconds is frame 110250; with 1152 frames per packet that is packet 95, 810
    // frames in. seekFrame keeps the exact frame, which the packet number loses.
    if (in.framesPerPacket == 1)
        packet = frame;
    else if (in.framesPerPacket > 1)
        packet = frame / in.framesPerPacket;
    else
        packet = audioFile->frameToPacket(frame);
    nextPacket = packet;
    seekFrame = frame;
    framesDecoded = uint32_t(seconds * streamFormat[1].sampleRate);
    // The next report comes before the next block's frames are counted: it shows the target.
    if (streamFormat[1].sampleRate > 0)
        position = double(framesDecoded.load()) / streamFormat[1].sampleRate;
    // Set under the lock that ReadData holds when it takes the flag, so flag and target are seen
    // together.
    seekPending = true;
    return true;
}
