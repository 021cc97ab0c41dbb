#pragma once
#include "platform/AudioFormat.h"

#include <QString>
#include <memory>
#include <vector>

// Reads the packets of a local audio file (libavformat). Only the "file" protocol and
// audio demuxers (mp3, aac, mov/mp4/m4a, wav, ogg, flac) are allowed, so a file can never
// make the reader open other files or URLs.
class AudioFileReader
{
public:
    static std::unique_ptr<AudioFileReader> open(const QString& path, PlatformStatus* status = nullptr,
                                                 QString* error = nullptr);
    ~AudioFileReader();

    double estimatedDuration() const;   // seconds, 0 when unknown
    int64_t audioDataByteCount() const; // bytes from the first packet to the end of the file
    std::vector<FormatListItem> formatList() const;
    bool channelLayout(ChannelLayoutInfo* layout) const;
    uint32_t packetSizeUpperBound() const;
    // Bits per second of the audio as stored, 0 when unknown: for PCM sample rate x channels x
    // bits per sample, else the rate the container or the codec states.
    int64_t bitRate() const;
    int64_t frameToPacket(int64_t frame) const;
    CodecConfig codecConfig() const;
    QByteArray magicCookie() const; // the codec setup data, when there is any

    // Reads up to *ioPackets packets from startPacket into buffer (capacity *ioBytes).
    // Returns kPlatformOk with *ioPackets == 0 at the end of the file, an error on a read
    // failure. descriptions may be null for PCM (one packet = one frame).
    PlatformStatus readPackets(int64_t startPacket, uint32_t* ioBytes, PacketDescription* descriptions,
                               uint32_t* ioPackets, void* buffer);

    struct Private;

private:
    AudioFileReader();
    std::unique_ptr<Private> d;
};
