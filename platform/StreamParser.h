#pragma once
#include "platform/AudioFormat.h"

#include <QByteArray>
#include <memory>
#include <vector>

// Push parser for radio streams (MPEG audio layer I/II/III and ADTS AAC). Bytes go in with
// parseBytes(); the callbacks run synchronously inside that call on the feeding thread.
// It reports the data format, a one-entry format list, the bit rate and "ready to produce
// packets" once, then whole packets with their descriptions. Partial frames are kept
// between calls. Fails when 256 KB pass without finding audio.
class StreamParser
{
public:
    enum Property
    {
        PropReadyToProducePackets = 1,
        PropDataFormat,
        PropFormatList,
        PropBitRate,
        PropMagicCookieData,
        PropChannelLayout,
    };
    using PropertyProc = void (*)(void* client, StreamParser* parser, Property property);
    // data holds `packets` whole packets; descriptions give each packet's offset in data.
    using PacketsProc = void (*)(void* client, uint32_t bytes, uint32_t packets, const void* data,
                                 const PacketDescription* descriptions);

    // typeHint: a format id as a hint (kFormatMPEGLayer3); the parser recognises both kinds anyway.
    static std::unique_ptr<StreamParser> open(void* client, PropertyProc propertyProc, PacketsProc packetsProc,
                                              uint32_t typeHint, PlatformStatus* status = nullptr);
    ~StreamParser();

    // kPlatformOk, or kPlatformErrData when no audio was found within the limit (and for
    // every call after that).
    PlatformStatus parseBytes(const void* data, uint32_t bytes);

    // Properties: false when the parser does not have the property (yet).
    bool readyToProducePackets() const;
    bool dataFormat(StreamFormat* format) const;
    bool formatList(std::vector<FormatListItem>* list) const;
    bool bitRate(uint32_t* bitsPerSecond) const;
    bool magicCookie(QByteArray* cookie) const;          // none for MPEG audio and ADTS
    bool channelLayout(ChannelLayoutInfo* layout) const; // none for MPEG audio and ADTS
    CodecConfig codecConfig() const;

    // Bytes of ID3v2 tags found before the audio (announced sizes, up to kMaxFreeTagBytes): a
    // reader's own cap on bytes without audio leaves them out, as the parser's does.
    uint32_t tagBytes() const;

    static constexpr uint32_t kMaxBytesWithoutAudio = 256 * 1024;
    static constexpr uint32_t kMaxFreeTagBytes = 1024 * 1024;

    struct Private;

private:
    StreamParser();
    std::unique_ptr<Private> d;
};
