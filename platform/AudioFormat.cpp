/*
 * Translates between FFmpeg's codec ids and the engine's own format ids, and describes a source's
 * stream in the engine's terms. One table serves the lookups in both directions and the list of
 * decodable formats. PCM is not in that table, because its sample layout is expressed through
 * flags and sizes instead of one id per variant.
 */
#include "platform/AudioFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {
struct CodecId
{
    AVCodecID codec;
    uint32_t formatId;
};
// Compressed formats the engine knows by a format id.
const CodecId kCodecIds[] = {
    {AV_CODEC_ID_MP3, kFormatMPEGLayer3}, {AV_CODEC_ID_MP2, kFormatMPEGLayer2}, {AV_CODEC_ID_MP1, kFormatMPEGLayer1},
    {AV_CODEC_ID_AAC, kFormatMPEG4AAC},   {AV_CODEC_ID_FLAC, kFormatFLAC},      {AV_CODEC_ID_VORBIS, kFormatVorbis},
    {AV_CODEC_ID_OPUS, kFormatOpus},      {AV_CODEC_ID_ALAC, kFormatALAC},
};
} // namespace

namespace AudioFormats {

StreamFormat outputFormat()
{
    // Two channels of 4-byte floats make 8 bytes per frame, and a PCM packet is one frame, so both
    // sizes are 8.
    StreamFormat f;
    f.sampleRate = 44100.0;
    f.formatId = kFormatLinearPCM;
    f.formatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
    f.bytesPerPacket = 8;
    f.framesPerPacket = 1;
    f.bytesPerFrame = 8;
    f.channelsPerFrame = 2;
    f.bitsPerChannel = 32;
    return f;
}

QByteArray formatIdText(uint32_t id)
{
    QByteArray t(4, ' ');
    // The shift runs 24, 16, 8, 0, so 0x6C70636D gives "lpcm"; a trailing space, as in "aac ",
    // stays in the text.
    for (int i = 0; i < 4; ++i)
        t[i] = char((id >> (24 - 8 * i)) & 0xff);
    return t;
}

int codecForFormatId(uint32_t id)
{
    for (const CodecId& c : kCodecIds)
        if (c.formatId == id)
            return c.codec;
    // Linear PCM also ends up here, as no single codec id stands for it.
    return AV_CODEC_ID_NONE;
}

QList<uint32_t> decodableFormatIds()
{
    QList<uint32_t> ids;
    ids << kFormatLinearPCM;
    // Asks the FFmpeg library in use, since a build may lack some decoders; PCM is listed without
    // asking.
    for (const CodecId& c : kCodecIds)
        if (avcodec_find_decoder(c.codec))
            ids << c.formatId;
    return ids;
}

bool isDecodable(uint32_t formatId)
{
    return decodableFormatIds().contains(formatId);
}

// Works on a local StreamFormat and fills the outputs only after the last check, so a false return
// leaves them untouched. Each output pointer may be null.
bool formatFromCodecParameters(const void* parameters, StreamFormat* format, CodecConfig* config,
                               ChannelLayoutInfo* layout)
{
    const auto* par = static_cast<const AVCodecParameters*>(parameters);
    if (!par || par->codec_type != AVMEDIA_TYPE_AUDIO || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        return false;
    StreamFormat f;
    f.sampleRate = par->sample_rate;
    f.channelsPerFrame = uint32_t(par->ch_layout.nb_channels);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    // FFmpeg has a separate codec id for each PCM variant; the common name prefix catches them all
    // without listing them.
    const bool pcm = desc && desc->name && QByteArray(desc->name).startsWith("pcm_");
    if (pcm) {
        const int bits = av_get_bits_per_sample(par->codec_id);
        if (bits <= 0)
            return false;
        f.formatId = kFormatLinearPCM;
        f.bitsPerChannel = uint32_t(bits);
        // 24-bit stereo gives 24 / 8 * 2 = 6 bytes per frame.
        f.bytesPerFrame = f.bitsPerChannel / 8 * f.channelsPerFrame;
        f.bytesPerPacket = f.bytesPerFrame;
        f.framesPerPacket = 1;
        switch (par->codec_id) {
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE:
            f.formatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked;
            break;
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64BE:
            f.formatFlags = kFormatFlagIsFloat | kFormatFlagIsPacked | kFormatFlagIsBigEndian;
            break;
        case AV_CODEC_ID_PCM_U8:
            f.formatFlags = kFormatFlagIsPacked;
            break;
        default: {
            // The byte order is read from the name's ending, as in "pcm_s16be".
            const bool be = desc->name && QByteArray(desc->name).endsWith("be");
            f.formatFlags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked | (be ? kFormatFlagIsBigEndian : 0u);
        }
        }
    } else {
        f.formatId = 0;
        for (const CodecId& c : kCodecIds)
            if (c.codec == par->codec_id)
                f.formatId = c.formatId;
        if (!f.formatId)
            return false;
        f.bytesPerPacket = 0;
        switch (par->codec_id) {
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP1:
            // The stated frame size wins, since MP3 at low sample rates has 576 frames per packet,
            // not 1152; the constants only fill in when it is missing.
            f.framesPerPacket =
                par->frame_size > 0 ? uint32_t(par->frame_size) : (par->codec_id == AV_CODEC_ID_MP1 ? 384u : 1152u);
            break;
        case AV_CODEC_ID_AAC:
            f.framesPerPacket = par->frame_size > 0 ? uint32_t(par->frame_size) : 1024u;
            break;
        default:
            // Zero marks a varying frame count, which makes users of the format depend on each
            // packet's own duration.
            f.framesPerPacket = par->frame_size > 0 ? uint32_t(par->frame_size) : 0u;
        }
    }
    if (format)
        *format = f;
    if (config) {
        config->codecId = par->codec_id;
        // The bytes are copied, so the config stays valid after the demuxer and its parameters are
        // freed.
        config->extradata = par->extradata_size > 0
                                ? QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size)
                                : QByteArray();
        config->blockAlign = par->block_align;
        config->bitsPerCodedSample = par->bits_per_coded_sample;
    }
    if (layout) {
        *layout = ChannelLayoutInfo();
        layout->channels = f.channelsPerFrame;
        // The mask is a member of a union and has meaning only for the native channel order;
        // otherwise the bitmap stays 0.
        if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            layout->channelBitmap = uint32_t(par->ch_layout.u.mask);
        // The high half is a layout number and the low half the channel count: mono gives 6553601,
        // stereo 6619138.
        layout->tag = (f.channelsPerFrame == 1) ? ((100u << 16) | 1u) : ((101u << 16) | f.channelsPerFrame);
    }
    return true;
}

} // namespace AudioFormats
