/*
 * Holds what the readers share; in each two-element array index 0 is the compressed input and
 * index 1 the decoded output. A reader fills streamFormat[0], InitOutputDecoder then builds the
 * converter and its buffers, and Decode turns packets into sound that AddDataStreamBuffer hands to
 * the devices of that stream index. InitEOF lets the devices play out at the end. The flags and
 * the position are atomic, so other threads can stop the work or read its progress.
 */
#include "audio/MAC_Streamer.h"
#include "audio/CAudioPlay.h"
#include "audio/cOutputDevice.h"

#include <QMutexLocker>
#include <cmath>
#include <cstring>

MAC_Streamer::MAC_Streamer(CAudioPlay* owner, QObject* parent)
    : QThread(parent)
    , owner(owner)
{ }

MAC_Streamer::~MAC_Streamer()
{
    DeInit();
}

// Only raises the flag, which Decode checks between rounds. The next Init lowers it again, so a
// reader whose stop must last longer needs a flag of its own.
void MAC_Streamer::Stop()
{
    stopRequested = true;
}

// Returns to the state before any data, with the decoder closed. streamFormat is left as it was
// and has to be written anew for a new source.
void MAC_Streamer::Init()
{
    DeInit();
    magicCookie.clear();
    magicCookieSize = 0;
    channelLayout.clear();
    channelLayoutSize = 0;
    inputBuffer.clear();
    inputBufferCapacity = 0;
    inputPacketDescriptions.clear();
    for (int s = 0; s < 2; ++s) {
        maxPacketSize[s] = 0;
        packetsPerBuffer[s] = 0;
        bufferBytes[s] = 0;
    }
    codecConfig = CodecConfig();
    duration = 0.0;
    position = 0.0;
    framesDecoded = 0;
    pcmStartsAnew = false;
    // Below any real position, since positions count up from 0.
    lastPosition = -1.0;
    stopRequested = false;
    endOfData = false;
    readError = false;
}

void MAC_Streamer::DeInit()
{
    magicCookie.clear();
    magicCookieSize = 0;
    inputBuffer.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    inputBuffer.shrink_to_fit();
    inputBufferCapacity = 0;
    channelLayout.clear();
    channelLayoutSize = 0;
    inputPacketDescriptions.clear();
    inputPacketDescriptions.shrink_to_fit();
    decoder.Close();
}

// Sets the buffer size of one stream from its largest packet. A nonzero size also publishes the
// input format to the owner, so streamFormat must be filled before the call.
void MAC_Streamer::AdjustBuffer(unsigned int size, long s)
{
    if (s < 0 || s > 1)
        return;
    maxPacketSize[s] = size;
    // Size not known yet: 64 packets of 512 bytes fill 0x8000 bytes, and the owner is told
    // nothing.
    if (size == 0) {
        maxPacketSize[s] = 512;
        bufferBytes[s] = 0x8000;
        packetsPerBuffer[s] = 64;
        return;
    }
    const StreamFormat& in = streamFormat[0];
    if (owner) {
        owner->codecName = QString::fromLatin1(AudioFormats::formatIdText(in.formatId));
        owner->nChannels = int(in.channelsPerFrame);
        owner->samplesPerSec = int(in.sampleRate);
        owner->avgBytesPerSec = int(double(in.bitsPerChannel) * in.sampleRate / 8192.0);
        owner->bitrate = int(double(streamFormat[s].bitsPerChannel) * in.sampleRate / 16384.0);
        // That figure is 86 for any 44.1 kHz float stream: show the source's real rate when known.
        if (owner->knownBitrate > 0)
            owner->bitrate = owner->knownBitrate;
        owner->onStreamInfo();
    }
    const StreamFormat& f = streamFormat[s];
    uint64_t bytes;
    // Room for about one second: packets of 1536 bytes with 1152 frames at 44100 Hz give 58800
    // bytes, hence 38 whole packets.
    if (f.framesPerPacket != 0)
        bytes = uint64_t(double(size) * (f.sampleRate / double(f.framesPerPacket)));
    else
        bytes = std::max<uint64_t>(size, 0x10000);
    // Small packets at a high rate are capped: size 8 with one frame per packet at 44100 Hz would
    // need 352800 bytes and gets 65536, or 8192 packets. The lower bound is 16384 bytes.
    if (bytes > 0x10000 && bytes > size)
        bytes = 0x10000;
    if (bytes < 0x4000)
        bytes = 0x4000;
    bufferBytes[s] = uint32_t(bytes);
    packetsPerBuffer[s] = bufferBytes[s] / size;
}

// Reports through decoder.ready and decoder.failed, as it returns nothing; callers check failed
// afterwards.
void MAC_Streamer::InitOutputDecoder()
{
    if (decoder.ready)
        decoder.Close();
    readError = false;
    streamFormat[1] = AudioFormats::outputFormat();
    PlatformStatus st = kPlatformOk;
    decoder.converter = AudioDecoder::create(streamFormat[0], streamFormat[1], codecConfig, &st);
    if (!decoder.converter) {
        decoder.ready = false;
        decoder.failed = true;
        return;
    }
    // Comes before the two assigns, which take their sizes from bufferBytes[1] and
    // packetsPerBuffer[1].
    AdjustBuffer(decoder.converter->maximumOutputPacketSize(), 1);
    decoder.outputBuffer.assign(bufferBytes[1], 0);
    decoder.outputPacketDescriptions.assign(packetsPerBuffer[1], PacketDescription());
    decoder.ready = true;
    decoder.failed = false;
}

// Runs until these packets are used up and the converter is drained, delivering each round's
// output before the next. Does nothing without a ready decoder or after a stop.
void MAC_Streamer::Decode(unsigned int bytes, unsigned int packets, void* data, PacketDescription* descriptions)
{
    if (!decoder.ready || decoder.outputBuffer.empty() || decoder.failed || stopRequested || !decoder.converter)
        return;
    decoder.decodesInFlight++;
    decoder.packetIndex = 0;
    decoder.packetCount = packets;
    decoder.pendingBytes = bytes;
    decoder.bytesPerPacket = streamFormat[0].bytesPerPacket;
    decoder.inputConsumed = false;
    // The packets are copied into the decoder. Null data adds zero to the pointer and gives an
    // empty range.
    decoder.pendingData.assign(static_cast<char*>(data), static_cast<char*>(data) + (data ? bytes : 0));
    decoder.hasPendingDescriptions = descriptions != nullptr;
    if (descriptions)
        decoder.pendingDescriptions.assign(descriptions, descriptions + packets);
    else
        decoder.pendingDescriptions.clear();

    const StreamFormat& out = streamFormat[1];
    // Also drain what the converter still holds once the input is used up, so nothing is lost.
    while ((!decoder.inputConsumed || decoder.converter->pendingFrames() > 0) && !stopRequested) {
        // Goes in as the room in the output buffer and comes back as the number of frames
        // produced.
        uint32_t frames = packetsPerBuffer[1];
        decoder.converter->fill(cStreamDecoder::DecoderDataProc, &decoder, &frames, decoder.outputBuffer.data(),
                                decoder.outputPacketDescriptions.data());
        const uint32_t produced = frames * out.bytesPerFrame;
        if (produced > 0) {
            AddDataStreamBuffer(decoder.outputBuffer.data(), produced, frames, decoder.outputPacketDescriptions.data(),
                                1);
            // The position moves only while a device is attached. It is derived from the running
            // total, so rounding does not add up: 88200 frames at 44100 Hz give 2.0 seconds.
            if (owner && owner->deviceAttached && out.sampleRate > 0 && out.bytesPerFrame != 0) {
                framesDecoded += produced / out.bytesPerFrame;
                position = double(framesDecoded.load()) / out.sampleRate;
            }
        } else if (decoder.inputConsumed) {
            break;
        }
    }
    decoder.pendingData.clear();
    decoder.pendingDescriptions.clear();
    decoder.decodesInFlight--;
}

void MAC_Streamer::AddDataStreamBuffer(char* data, unsigned int bytes, unsigned int packets,
                                       PacketDescription* descriptions, int stream)
{
    if (!data || bytes == 0 || !owner)
        return;
    // Held during the whole delivery, so code taking the same lock cannot change the device list
    // meanwhile.
    QMutexLocker guard(&owner->devicesMutex);
    // Only decoded sound uses up the mark, so a compressed delivery in between does not lose it.
    // It is read once, giving each device of this delivery the same answer.
    const bool anew = stream == 1 && pcmStartsAnew.exchange(false);
    const QList<cOutputDevice*> list = owner->devices;
    for (cOutputDevice* dev : list) {
        if (dev->streamIndex != stream)
            continue;
        dev->source = this;
        dev->startsAnew = anew;
        // A bare pointer into the caller's buffer: Decode overwrites that buffer in its next
        // round, so the device must be done with it when AddData returns.
        dev->data = data;
        dev->dataBytes = bytes;
        dev->dataPackets = packets;
        dev->packetDescriptions = descriptions;
        dev->AddData();
    }
}

void MAC_Streamer::InitEOF()
{
    if (owner) {
        QMutexLocker guard(&owner->devicesMutex);
        const QList<cOutputDevice*> list = owner->devices;
        for (cOutputDevice* dev : list)
            if (!stopRequested)
                dev->WaitForDeviceFinished();
    }
    endOfData = false;
    if (owner)
        owner->OnStatus(1);
}

bool MAC_Streamer::chooseInputFormat(const std::vector<FormatListItem>& list, const ChannelLayoutInfo* sourceLayout)
{
    if (list.empty())
        return false;
    // A single entry is not checked for decodability; if it cannot be decoded, InitOutputDecoder
    // finds out.
    if (list.size() == 1) {
        streamFormat[0] = list.front().format;
        if (sourceLayout && sourceLayout->channels > 0) {
            channelLayout = QByteArray(reinterpret_cast<const char*>(sourceLayout), int(sizeof(ChannelLayoutInfo)));
            channelLayoutSize = uint32_t(sizeof(ChannelLayoutInfo));
        }
        return true;
    }
    const QList<uint32_t> decodable = AudioFormats::decodableFormatIds();
    // List order decides between several decodable entries. The layout is then built from the
    // chosen entry, and sourceLayout is not used.
    for (const FormatListItem& item : list) {
        if (!decodable.contains(item.format.formatId))
            continue;
        streamFormat[0] = item.format;
        ChannelLayoutInfo layout;
        layout.tag = item.channelLayoutTag;
        layout.channels = item.format.channelsPerFrame;
        channelLayout = QByteArray(reinterpret_cast<const char*>(&layout), int(sizeof(layout)));
        channelLayoutSize = uint32_t(sizeof(layout));
        return true;
    }
    // streamFormat[0] is still unchanged here.
    return false;
}
