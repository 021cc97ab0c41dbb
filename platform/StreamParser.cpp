/*
 * Finds the start of an MPEG audio or ADTS stream in pushed bytes, then cuts it into whole
 * packets. Until sync, parseBytes() gathers input in pending, and findSync() skips ID3v2 tags and
 * looks for several matching frame headers in a row. startParser() then sets up an FFmpeg parser
 * and the format, the property callbacks run, and the gathered bytes go through feed(). Later
 * input goes straight to feed(), which hands over the packets completed in that call.
 */
#include "platform/StreamParser.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Named, not file-local: StreamParser::Private holds one.
namespace streamframes {

// What one MPEG audio or ADTS frame header says.
struct FrameHeader
{
    bool adts = false;
    int version = 0; // MPEG: 1, 2 or 25 (2.5); ADTS: 4
    int layer = 0;   // MPEG: 1..3
    int sampleRate = 0;
    int channels = 0;
    // Whole length, header included, so adding it to a frame's position gives the position of the
    // next header.
    int frameBytes = 0;
    int frameSamples = 0;
    int bitRate = 0; // bits per second
};

} // namespace streamframes

namespace {

using streamframes::FrameHeader;

// Kilobits per second, by the row parseHeader() picks and the header's 4-bit index. Index 15 has
// no column and index 0 gives no rate, so both are refused before the lookup.
const int kMpegBitRates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layer II/III
};
const int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Reads up to b[6], so the caller must have at least 7 bytes there; the callers here check for 10.
// On false, *h may already be overwritten.
bool parseHeader(const uint8_t* b, FrameHeader* h)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    *h = FrameHeader();
    // The mask leaves out the MPEG version bit and the checksum bit, so either may have any value.
    // This test comes first because the MPEG branch refuses layer bits 00.
    if ((b[1] & 0xF6) == 0xF0) { // 12-bit sync, layer 00: ADTS
        const int sf = (b[2] >> 2) & 0x0F;
        const int ch = ((b[2] & 1) << 2) | (b[3] >> 6);
        // The 13-bit length is spread over three bytes: 2 bits, 8 bits and 3 bits. It counts the
        // header too.
        const int len = ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
        // A set low bit means no checksum; otherwise 2 checksum bytes lengthen the header to 9.
        const int headerLen = (b[1] & 1) ? 7 : 9;
        // Refuses rate indexes outside the table, streams that do not state their channels in the
        // header, and frames with no payload.
        if (sf > 12 || ch == 0 || len < headerLen + 1)
            return false;
        h->adts = true;
        h->version = 4;
        h->sampleRate = kAdtsRates[sf];
        // Configuration 7 stands for 8 channels; 1 to 6 are the count itself.
        h->channels = ch == 7 ? 8 : ch;
        h->frameBytes = len;
        h->frameSamples = 1024 * ((b[6] & 3) + 1);
        // The rate of this one frame: 371 bytes at 44100 Hz with 1024 samples give 127821. The
        // product can pass 32 bits (8191 * 8 * 96000), hence the 64-bit step.
        h->bitRate = int(int64_t(len) * 8 * h->sampleRate / h->frameSamples);
        return true;
    }
    const int versionBits = (b[1] >> 3) & 3;
    const int layerBits = (b[1] >> 1) & 3;
    const int brIndex = b[2] >> 4;
    const int srIndex = (b[2] >> 2) & 3;
    // Refuses reserved values, and bit rate index 0 (free format), from which no frame length can
    // be worked out.
    if (versionBits == 1 || layerBits == 0 || brIndex == 0 || brIndex == 15 || srIndex == 3)
        return false;
    static const int rates[3] = {44100, 48000, 32000};
    h->version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    // The layer bits count backwards: 3 is layer I, 1 is layer III.
    h->layer = 4 - layerBits;
    // MPEG-2 halves the MPEG-1 rates and 2.5 quarters them: 44100 becomes 22050 or 11025.
    h->sampleRate = rates[srIndex] / (h->version == 1 ? 1 : (h->version == 2 ? 2 : 4));
    const int table = h->version == 1 ? h->layer - 1 : (h->layer == 1 ? 3 : 4);
    h->bitRate = kMpegBitRates[table][brIndex] * 1000;
    const int pad = (b[2] >> 1) & 1;
    h->channels = (b[3] >> 6) == 3 ? 1 : 2;
    if (h->layer == 1) {
        h->frameSamples = 384;
        h->frameBytes = (12 * h->bitRate / h->sampleRate + pad) * 4;
    } else if (h->layer == 2 || h->version == 1) {
        h->frameSamples = 1152;
        // At 128000 bit/s and 44100 Hz this is 417 bytes, or 418 with padding.
        h->frameBytes = 144 * h->bitRate / h->sampleRate + pad;
    } else {
        // Layer III below MPEG-1 carries half the samples, so the length factor halves from 144 to
        // 72.
        h->frameSamples = 576;
        h->frameBytes = 72 * h->bitRate / h->sampleRate + pad;
    }
    return h->frameBytes > 4;
}

// Bit rate and frame length are left out, because they may change from frame to frame within one
// stream. Channels are compared only as mono or not.
bool sameStream(const FrameHeader& a, const FrameHeader& b)
{
    return a.adts == b.adts && a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate
           && (a.channels == 1) == (b.channels == 1);
}

// ID3v2 tag at b (at least 10 bytes): its whole size, or 0.
uint32_t id3Size(const uint8_t* b)
{
    if (memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF)
        return 0;
    // Each size byte carries 7 bits; a set top bit means this is no valid tag.
    if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257. The 10-byte header is not part of that figure,
    // nor is the 10-byte footer that flag 0x10 announces.
    const uint32_t size = (uint32_t(b[6]) << 21) | (uint32_t(b[7]) << 14) | (uint32_t(b[8]) << 7) | b[9];
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

// A sync pattern can turn up by chance in other data, so one header alone is not taken as audio.
const int kFramesToSync = 3;
const uint32_t kFreeId3Bytes = StreamParser::kMaxFreeTagBytes; // tags up to this size do not count as "no audio"

} // namespace

struct StreamParser::Private
{
    void* client = nullptr;
    PropertyProc propertyProc = nullptr;
    PacketsProc packetsProc = nullptr;
    StreamParser* q = nullptr;

    QByteArray pending; // bytes before the first sync
    // Bytes dropped from pending, tag bytes among them. The part of a tag skipped through
    // id3Remaining is not added here, while id3Skipped takes a tag's announced size at once, so
    // id3Skipped can be the larger.
    uint32_t skipped = 0;
    uint32_t id3Skipped = 0;
    uint32_t id3Remaining = 0;
    bool failed = false;
    bool synced = false;
    FrameHeader first;
    // Starts as the first frame's rate, then follows the latest packet whose header take() can
    // read.
    uint32_t bitRate = 0;
    StreamFormat format;

    AVCodecParserContext* parser = nullptr;
    AVCodecContext* parserCtx = nullptr;
    // Packet data and descriptions of the current feed(). The next one clears them, so the
    // pointers given to the callback must not be kept.
    std::vector<char> out;
    std::vector<PacketDescription> descs;
    std::vector<uint8_t> padded;

    ~Private()
    {
        if (parser)
            av_parser_close(parser);
        avcodec_free_context(&parserCtx);
    }

    // Looks for kFramesToSync consistent frames in pending; drops what lies before them.
    bool findSync()
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(pending.constData());
        const int n = pending.size();
        int i = 0;
        // Ten bytes cover both an ID3v2 header and what parseHeader() reads. Up to nine trailing
        // bytes stay in pending, so a header split between two calls is still found.
        for (; i + 10 <= n; ++i) {
            if (b[i] == 'I') {
                const uint32_t tag = id3Size(b + i);
                if (tag) {
                    id3Skipped += tag;
                    // The tag runs past the data: all of it is dropped and the rest is left for
                    // parseBytes() to skip. A 5000-byte tag with 1200 bytes here leaves 3800.
                    if (uint32_t(n - i) < tag) {
                        id3Remaining = tag - uint32_t(n - i);
                        i = n;
                        break;
                    }
                    // One less than the tag, as the loop's own step adds the last byte.
                    i += int(tag) - 1;
                    continue;
                }
            }
            FrameHeader h;
            if (!parseHeader(b + i, &h))
                continue;
            int pos = i;
            int found = 1;
            bool needMore = false;
            FrameHeader cur = h;
            while (found < kFramesToSync) {
                const int next = pos + cur.frameBytes;
                // The next header has not fully arrived, so the candidate is neither confirmed nor
                // refused. With 417-byte frames the third header starts at 834, so 844 bytes are
                // needed from i.
                if (next + 10 > n) {
                    needMore = true;
                    break;
                }
                FrameHeader nh;
                // A mismatch makes this a chance match; the search goes on one byte after i.
                if (!parseHeader(b + next, &nh) || !sameStream(h, nh))
                    break;
                ++found;
                pos = next;
                cur = nh;
            }
            if (needMore)
                break; // keep from i and wait for more data
            if (found == kFramesToSync) {
                first = h;
                skipped += uint32_t(i);
                // From here pending starts exactly at the first frame's header.
                pending.remove(0, i);
                return true;
            }
        }
        skipped += uint32_t(std::min(i, n));
        pending.remove(0, std::min(i, n));
        return false;
    }

    bool startParser()
    {
        const AVCodecID id = first.adts         ? AV_CODEC_ID_AAC
                             : first.layer == 3 ? AV_CODEC_ID_MP3
                             : first.layer == 2 ? AV_CODEC_ID_MP2
                                                : AV_CODEC_ID_MP1;
        parser = av_parser_init(id);
        parserCtx = avcodec_alloc_context3(nullptr);
        if (!parser || !parserCtx)
            return false;
        // The context is not opened for decoding; it only tells the parser which codec it handles.
        parserCtx->codec_id = id;
        parserCtx->codec_type = AVMEDIA_TYPE_AUDIO;
        format = StreamFormat();
        format.sampleRate = first.sampleRate;
        format.formatId = first.adts         ? kFormatMPEG4AAC
                          : first.layer == 3 ? kFormatMPEGLayer3
                          : first.layer == 2 ? kFormatMPEGLayer2
                                             : kFormatMPEGLayer1;
        format.framesPerPacket = uint32_t(first.frameSamples);
        format.channelsPerFrame = uint32_t(first.channels);
        bitRate = uint32_t(first.bitRate);
        return true;
    }

    void feed(const uint8_t* input, int size)
    {
        out.clear();
        descs.clear();
        // FFmpeg's parsers read a little past the end of their input: give them padded data.
        padded.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
        memcpy(padded.data(), input, size_t(size));
        memset(padded.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        const uint8_t* data = padded.data();
        while (size > 0) {
            uint8_t* frame = nullptr;
            int frameSize = 0;
            // An incomplete frame stays inside the parser, which reports a size of 0 and completes
            // it from later input.
            const int used =
                av_parser_parse2(parser, parserCtx, &frame, &frameSize, data, size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                break;
            data += used;
            size -= used;
            // The frame may lie in the parser's own buffer, which the next parse call can reuse,
            // so take() copies it.
            if (frameSize > 0)
                take(frame, frameSize);
            // Without progress in either input or output the loop would never end.
            if (used == 0 && frameSize == 0)
                break;
        }
        if (!descs.empty() && packetsProc)
            packetsProc(client, uint32_t(out.size()), uint32_t(descs.size()), out.data(), descs.data());
    }

    void take(const uint8_t* frame, int size)
    {
        FrameHeader h;
        // ADTS and variable-rate streams change their rate by the frame, so it is read again for
        // each packet.
        if (size >= 10 && parseHeader(frame, &h))
            bitRate = uint32_t(h.bitRate);
        PacketDescription pd;
        // Taken before the data is appended, so it is where this packet starts in out.
        pd.startOffset = int64_t(out.size());
        pd.dataByteSize = uint32_t(size);
        pd.variableFramesInPacket = 0;
        descs.push_back(pd);
        out.insert(out.end(), reinterpret_cast<const char*>(frame), reinterpret_cast<const char*>(frame) + size);
    }
};

StreamParser::StreamParser()
    : d(new Private)
{ }

StreamParser::~StreamParser() = default;

std::unique_ptr<StreamParser> StreamParser::open(void* client, PropertyProc propertyProc, PacketsProc packetsProc,
                                                 uint32_t typeHint, PlatformStatus* status)
{
    Q_UNUSED(typeHint) // both kinds are recognised from the data
    std::unique_ptr<StreamParser> p(new StreamParser);
    p->d->client = client;
    p->d->propertyProc = propertyProc;
    p->d->packetsProc = packetsProc;
    p->d->q = p.get();
    if (status)
        *status = kPlatformOk;
    return p;
}

PlatformStatus StreamParser::parseBytes(const void* data, uint32_t bytes)
{
    // Failure is final: no later input restarts the search.
    if (d->failed)
        return kPlatformErrData;
    if (!data || bytes == 0)
        return kPlatformOk;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    if (d->synced) {
        d->feed(b, int(bytes));
        return kPlatformOk;
    }
    // Finishes a tag that ran past an earlier call, before its contents can reach pending and be
    // searched for frame headers.
    if (d->id3Remaining) {
        const uint32_t skip = std::min(d->id3Remaining, bytes);
        d->id3Remaining -= skip;
        b += skip;
        bytes -= skip;
    }
    d->pending.append(reinterpret_cast<const char*>(b), int(bytes));
    if (!d->findSync()) {
        // Tag bytes are taken off up to the free limit: 300000 skipped bytes with a 290000-byte
        // tag count as 10000. The inner minimum keeps the unsigned subtraction from going below
        // zero.
        const uint32_t counted = d->skipped - std::min(d->skipped, std::min(d->id3Skipped, kFreeId3Bytes));
        if (counted + uint32_t(d->pending.size()) > kMaxBytesWithoutAudio) {
            d->failed = true;
            d->pending.clear();
            return kPlatformErrData;
        }
        return kPlatformOk;
    }
    if (!d->startParser()) {
        d->failed = true;
        return kPlatformErrUnsupported;
    }
    // Set before the callbacks, so that the property getters already answer when called from
    // inside them.
    d->synced = true;
    if (d->propertyProc) {
        d->propertyProc(d->client, this, PropDataFormat);
        d->propertyProc(d->client, this, PropFormatList);
        d->propertyProc(d->client, this, PropBitRate);
        d->propertyProc(d->client, this, PropReadyToProducePackets);
    }
    // Holds the bytes while pending is emptied; they begin with the first frame, so the audio used
    // for finding sync is delivered too.
    const QByteArray rest = d->pending;
    d->pending.clear();
    d->feed(reinterpret_cast<const uint8_t*>(rest.constData()), rest.size());
    return kPlatformOk;
}

bool StreamParser::readyToProducePackets() const
{
    return d->synced;
}

// A null pointer is accepted, which lets a caller just ask whether the format is known.
bool StreamParser::dataFormat(StreamFormat* format) const
{
    if (!d->synced)
        return false;
    if (format)
        *format = d->format;
    return true;
}

bool StreamParser::formatList(std::vector<FormatListItem>* list) const
{
    if (!d->synced)
        return false;
    if (list) {
        FormatListItem item;
        item.format = d->format;
        item.channelLayoutTag = d->format.channelsPerFrame == 1 ? ((100u << 16) | 1u) : ((101u << 16) | 2u);
        *list = {item};
    }
    return true;
}

uint32_t StreamParser::tagBytes() const
{
    return std::min(d->id3Skipped, kFreeId3Bytes);
}

bool StreamParser::bitRate(uint32_t* bitsPerSecond) const
{
    if (!d->synced)
        return false;
    if (bitsPerSecond)
        *bitsPerSecond = d->bitRate;
    return true;
}

bool StreamParser::magicCookie(QByteArray* cookie) const
{
    Q_UNUSED(cookie)
    return false;
}

bool StreamParser::channelLayout(ChannelLayoutInfo* layout) const
{
    Q_UNUSED(layout)
    return false;
}

// Before sync this is a default CodecConfig.
CodecConfig StreamParser::codecConfig() const
{
    CodecConfig c;
    if (d->synced)
        c.codecId = d->parserCtx ? d->parserCtx->codec_id : 0;
    return c;
}
