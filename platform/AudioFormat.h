#pragma once
#include <QByteArray>
#include <QList>
#include <cstdint>

// Stream format and packet description of the audio engine, with the fields the player
// core works with. Format ids are four characters, most significant byte first.
constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8)
           | uint32_t(uint8_t(s[3]));
}

enum : uint32_t
{
    kFormatLinearPCM = fourCC("lpcm"),
    kFormatMPEGLayer1 = fourCC(".mp1"),
    kFormatMPEGLayer2 = fourCC(".mp2"),
    kFormatMPEGLayer3 = fourCC(".mp3"),
    kFormatMPEG4AAC = fourCC("aac "),
    kFormatFLAC = fourCC("flac"),
    kFormatVorbis = fourCC("vorb"),
    kFormatOpus = fourCC("opus"),
    kFormatALAC = fourCC("alac"),
};

enum : uint32_t
{
    kFormatFlagIsFloat = 1u << 0,
    kFormatFlagIsBigEndian = 1u << 1,
    kFormatFlagIsSignedInteger = 1u << 2,
    kFormatFlagIsPacked = 1u << 3,
    kFormatFlagIsNonInterleaved = 1u << 5,
};

// Status codes of the platform layer (0 = success).
using PlatformStatus = int32_t;
enum : PlatformStatus
{
    kPlatformOk = 0,
    kPlatformErrParam = -50,
    kPlatformErrUnsupported = 1,
    kPlatformErrData = 2,
    kPlatformErrIO = 3,
    kPlatformErrNoMemory = 4,
    kPlatformErrState = 5,
    kPlatformErrEndOfInput = -1,
};

struct StreamFormat
{
    double sampleRate = 0;
    uint32_t formatId = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;  // 0: packets of variable size
    uint32_t framesPerPacket = 0; // 0: variable frames per packet
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
    uint32_t reserved = 0;
};

struct PacketDescription
{
    int64_t startOffset = 0;
    uint32_t variableFramesInPacket = 0;
    uint32_t dataByteSize = 0;
};

// Channel layout as the sources report it: a tag, a channel bitmap (FFmpeg's mask) and the count.
struct ChannelLayoutInfo
{
    uint32_t tag = 0;
    uint32_t channelBitmap = 0;
    uint32_t numberChannelDescriptions = 0;
    uint32_t channels = 0;
    uint32_t reserved[4] = {0, 0, 0, 0}; // 32 bytes in all
};

struct FormatListItem
{
    StreamFormat format;
    uint32_t channelLayoutTag = 0;
    uint32_t reserved = 0; // 48 bytes in all
};

// What a decoder needs beyond the stream format: FFmpeg's codec id and the codec's setup
// data (AAC in MP4, FLAC, Vorbis...). Sources fill it; the stream format alone does for
// MP3, MP2, MP1, ADTS AAC and PCM.
struct CodecConfig
{
    int codecId = 0; // AVCodecID, 0 = derive from the stream format
    QByteArray extradata;
    int blockAlign = 0;
    int bitsPerCodedSample = 0;
    bool isEmpty() const { return codecId == 0 && extradata.isEmpty(); }
};

namespace AudioFormats {
// The decoded PCM of the engine: 44100 Hz, 2 channels, 32-bit float, interleaved.
StreamFormat outputFormat();
// Format id as text, most significant byte first (".mp3", "aac ", "lpcm").
QByteArray formatIdText(uint32_t formatId);
// The format ids the decoder can decode (the ids FFmpeg has a decoder for).
QList<uint32_t> decodableFormatIds();
bool isDecodable(uint32_t formatId);
// FFmpeg codec id (AVCodecID) of a compressed format id; 0 for none.
int codecForFormatId(uint32_t formatId);
// Stream format of a source described by FFmpeg codec parameters; fills config when given.
// Returns false for codecs the engine has no format id for.
bool formatFromCodecParameters(const void* avCodecParameters, StreamFormat* format, CodecConfig* config,
                               ChannelLayoutInfo* layout);
}
