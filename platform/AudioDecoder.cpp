/*
 * Decodes audio packets pulled from a callback into interleaved 32-bit float PCM, using libavcodec
 * for decoding and libswresample for rate, format and channel conversion. create() checks the
 * formats and opens the codec. fill() asks the callback for packets until enough frames wait in
 * the fifo, then copies them out; in between, decodePacket(), receiveAll() and convert() carry the
 * data from packet to fifo. Frames not taken stay there for the next fill(), until reset()
 * discards them.
 */
#include "platform/AudioDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Owns the FFmpeg objects and frees them in its destructor, so a create() that gives up halfway
// releases what it had allocated.
struct AudioDecoder::Private
{
    StreamFormat in;
    StreamFormat out;
    AVCodecContext* ctx = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    // What swr was set up for.
    int swrRate = 0;
    // -1 is no sample format (AV_SAMPLE_FMT_NONE).
    int swrFormat = -1;
    AVChannelLayout swrLayout{};
    std::vector<float> fifo; // interleaved output samples
    uint32_t toDrop = 0;     // output frames still to drop
    // Samples before this index have been handed out; their space is reclaimed in convert() or
    // when fill() empties the fifo.
    size_t fifoRead = 0;     // in samples
    int outChannels = 2;

    ~Private()
    {
        // These functions accept null pointers, so a partly built object can be destroyed as well.
        swr_free(&swr);
        av_channel_layout_uninit(&swrLayout);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }

    uint32_t fifoFrames() const { return uint32_t((fifo.size() - fifoRead) / size_t(outChannels)); }

    // Makes swr fit the frame and returns false if that fails. An existing resampler is kept while
    // rate, format and layout stay the same, because replacing it loses the samples it still
    // buffers.
    bool setUpResampler(const AVFrame* f)
    {
        AVChannelLayout inLayout{};
        // A frame may carry just a channel count, or not even that; the default layout for that
        // count, or for the input's, is used then.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels > 0 ? f->ch_layout.nb_channels
                                                                              : int(in.channelsPerFrame));
        else
            av_channel_layout_copy(&inLayout, &f->ch_layout);
        if (swr && swrRate == f->sample_rate && swrFormat == f->format
            && av_channel_layout_compare(&swrLayout, &inLayout) == 0) {
            av_channel_layout_uninit(&inLayout);
            return true;
        }
        swr_free(&swr);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, outChannels);
        int ret = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, int(out.sampleRate), &inLayout,
                                      AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
        if (ret >= 0 && inLayout.nb_channels == 1 && outChannels == 2) {
            // The default mono mix is 3 dB quieter; a mono source plays at unity on both sides.
            const double matrix[2] = {1.0, 1.0};
            // One row per output channel and one column for the single input, hence the stride of
            // 1. The matrix has to be set before swr_init().
            ret = swr_set_matrix(swr, matrix, 1);
        }
        if (ret >= 0)
            ret = swr_init(swr);
        av_channel_layout_uninit(&outLayout);
        if (ret < 0) {
            // With swr null again, the next frame starts a new attempt.
            swr_free(&swr);
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        swrRate = f->sample_rate;
        swrFormat = f->format;
        av_channel_layout_uninit(&swrLayout);
        // The plain copy takes over whatever inLayout owns, so inLayout must not be uninitialised
        // after this.
        swrLayout = inLayout;
        return true;
    }

    void convert(const AVFrame* f)
    {
        if (f->nb_samples <= 0 || !setUpResampler(f))
            return;
        // An upper bound that includes samples the resampler still holds; the fifo is cut back to
        // the real amount below.
        const int room = swr_get_out_samples(swr, f->nb_samples);
        if (room <= 0)
            return;
        // Waits until half of the fifo is read, so that little is moved: with 600 of 1000 samples
        // read, 400 go to the front.
        if (fifoRead > 0 && fifoRead * 2 >= fifo.size()) {
            fifo.erase(fifo.begin(), fifo.begin() + long(fifoRead));
            fifoRead = 0;
        }
        const size_t old = fifo.size();
        fifo.resize(old + size_t(room) * size_t(outChannels));
        // Taken after the resize, which can move the buffer.
        uint8_t* dst = reinterpret_cast<uint8_t*>(fifo.data() + old);
        const int got = swr_convert(swr, &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        // A negative result is an error and counts as no frames.
        size_t frames = size_t(std::max(got, 0));
        // With 1500 to drop and 1024 frames here, all 1024 go and 476 remain; the next 1024 then
        // keep 548.
        const size_t drop = std::min<size_t>(toDrop, frames);
        if (drop > 0) {
            const auto first = fifo.begin() + long(old);
            std::copy(first + long(drop) * outChannels, first + long(frames) * outChannels, first);
            frames -= drop;
            toDrop -= uint32_t(drop);
        }
        fifo.resize(old + frames * size_t(outChannels));
    }

    void receiveAll()
    {
        // Any non-zero result ends the loop, be it a need for more input, the end of the stream or
        // an error.
        while (avcodec_receive_frame(ctx, frame) == 0) {
            convert(frame);
            av_frame_unref(frame);
        }
    }

    void decodePacket(const uint8_t* data, int size)
    {
        if (size <= 0)
            return;
        pkt->data = const_cast<uint8_t*>(data);
        pkt->size = size;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int ret = avcodec_send_packet(ctx, pkt); // copies: the packet is not refcounted
            // The decoder takes no input while its output is waiting, so that is drained and the
            // packet sent a second time.
            if (ret == AVERROR(EAGAIN)) {
                receiveAll();
                continue;
            }
            break; // decode errors skip the packet
        }
        receiveAll();
        pkt->data = nullptr;
        pkt->size = 0;
    }
};

AudioDecoder::AudioDecoder()
    : d(new Private)
{ }
AudioDecoder::~AudioDecoder() = default;

// Picks the raw PCM decoder by sample size. The signed flag counts for 8 bits only, the float flag
// for 32 and 64; other sizes give no codec, and create() then reports the format as unsupported.
static AVCodecID pcmCodec(const StreamFormat& f)
{
    const bool isFloat = f.formatFlags & kFormatFlagIsFloat;
    const bool be = f.formatFlags & kFormatFlagIsBigEndian;
    const bool isSigned = f.formatFlags & kFormatFlagIsSignedInteger;
    switch (f.bitsPerChannel) {
    case 8:
        return isSigned ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_U8;
    case 16:
        return be ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case 24:
        return be ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case 32:
        if (isFloat)
            return be ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
        return be ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    case 64:
        return isFloat ? (be ? AV_CODEC_ID_PCM_F64BE : AV_CODEC_ID_PCM_F64LE) : AV_CODEC_ID_NONE;
    default:
        return AV_CODEC_ID_NONE;
    }
}

std::unique_ptr<AudioDecoder> AudioDecoder::create(const StreamFormat& input, const StreamFormat& output,
                                                   const CodecConfig& config, PlatformStatus* status)
{
    auto fail = [&](PlatformStatus s) {
        if (status)
            *status = s;
        return std::unique_ptr<AudioDecoder>();
    };
    // The fifo holds floats that fill() copies out unchanged, so the output has to be 32-bit float
    // with one or two channels.
    if (output.formatId != kFormatLinearPCM || !(output.formatFlags & kFormatFlagIsFloat) || output.bitsPerChannel != 32
        || output.sampleRate <= 0 || output.channelsPerFrame < 1 || output.channelsPerFrame > 2)
        return fail(kPlatformErrUnsupported);
    if (input.sampleRate <= 0 || input.channelsPerFrame == 0)
        return fail(kPlatformErrParam);

    AVCodecID id = AVCodecID(config.codecId);
    // A codec named in the config wins; otherwise it follows from the input format.
    if (id == AV_CODEC_ID_NONE)
        id = input.formatId == kFormatLinearPCM ? pcmCodec(input)
                                                : AVCodecID(AudioFormats::codecForFormatId(input.formatId));
    const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
    if (!codec)
        return fail(kPlatformErrUnsupported);

    std::unique_ptr<AudioDecoder> dec(new AudioDecoder);
    Private* p = dec->d.get();
    p->in = input;
    p->out = output;
    p->outChannels = int(output.channelsPerFrame);
    p->ctx = avcodec_alloc_context3(codec);
    p->pkt = av_packet_alloc();
    p->frame = av_frame_alloc();
    if (!p->ctx || !p->pkt || !p->frame)
        return fail(kPlatformErrNoMemory);
    p->ctx->sample_rate = int(input.sampleRate);
    av_channel_layout_default(&p->ctx->ch_layout, int(input.channelsPerFrame));
    if (input.formatId == kFormatLinearPCM)
        p->ctx->block_align = int(input.bytesPerFrame);
    else if (config.blockAlign > 0)
        p->ctx->block_align = config.blockAlign;
    if (config.bitsPerCodedSample > 0)
        p->ctx->bits_per_coded_sample = config.bitsPerCodedSample;
    if (!config.extradata.isEmpty()) {
        // FFmpeg wants zeroed padding behind the extradata, because its readers may run past the
        // end. The context owns the buffer and frees it.
        p->ctx->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(config.extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!p->ctx->extradata)
            return fail(kPlatformErrNoMemory);
        memcpy(p->ctx->extradata, config.extradata.constData(), size_t(config.extradata.size()));
        p->ctx->extradata_size = config.extradata.size();
    }
    p->ctx->thread_count = 1;
    if (avcodec_open2(p->ctx, codec, nullptr) < 0)
        return fail(kPlatformErrUnsupported);
    if (status)
        *status = kPlatformOk;
    return dec;
}

uint32_t AudioDecoder::maximumOutputPacketSize() const
{
    // Bytes of one output frame, at 4 per float sample: 8 for stereo.
    return uint32_t(d->outChannels) * 4;
}

uint32_t AudioDecoder::pendingFrames() const
{
    return d->fifoFrames();
}

PlatformStatus AudioDecoder::fill(InputProc proc, void* user, uint32_t* ioFrames, void* out,
                                  PacketDescription* outDescriptions)
{
    Q_UNUSED(outDescriptions) // constant-size PCM output needs none
    if (!ioFrames || !out)
        return kPlatformErrParam;
    const uint32_t want = *ioFrames;
    const uint32_t fpp = d->in.framesPerPacket;
    // The number of packets asked for is an estimate; if they yield too few frames, the loop asks
    // again.
    while (d->fifoFrames() < want) {
        const uint32_t have = d->fifoFrames();
        // Without a fixed packet length, packets are asked for one at a time.
        uint32_t ask = 1;
        if (fpp > 0) {
            // Input frames needed for the output still missing, at the input's rate.
            const double ratio = d->in.sampleRate / d->out.sampleRate;
            // For 4096 missing frames from 24000 to 48000 Hz the ratio is 0.5, giving 2049 input
            // frames; at 1024 per packet that rounds up to 3 packets.
            const uint32_t inFrames = uint32_t((want - have) * ratio) + 1;
            ask = std::max<uint32_t>(1, (inFrames + fpp - 1) / fpp);
        }
        const void* data = nullptr;
        uint32_t bytes = 0;
        const PacketDescription* descs = nullptr;
        uint32_t packets = ask;
        const PlatformStatus st = proc(user, &packets, &data, &bytes, &descs);
        // Ends the loop, but what is decoded so far is still handed out; *ioFrames then tells how
        // much, down to 0.
        if (st != kPlatformOk || packets == 0 || !data)
            break;
        const uint8_t* base = static_cast<const uint8_t*>(data);
        if (descs) {
            for (uint32_t i = 0; i < packets; ++i) {
                const PacketDescription& pd = descs[i];
                // A packet that reaches outside the delivered bytes is skipped, while the others
                // are still decoded.
                if (pd.startOffset < 0 || uint64_t(pd.startOffset) + pd.dataByteSize > bytes)
                    continue;
                d->decodePacket(base + pd.startOffset, int(pd.dataByteSize));
            }
        } else {
            // Without descriptions the whole buffer goes to the decoder as one packet.
            d->decodePacket(base, int(bytes));
        }
    }
    const uint32_t n = std::min(want, d->fifoFrames());
    const size_t samples = size_t(n) * size_t(d->outChannels);
    if (n)
        memcpy(out, d->fifo.data() + d->fifoRead, samples * sizeof(float));
    d->fifoRead += samples;
    if (d->fifoRead == d->fifo.size()) {
        d->fifo.clear();
        d->fifoRead = 0;
    }
    *ioFrames = n;
    return kPlatformOk;
}

void AudioDecoder::reset()
{
    avcodec_flush_buffers(d->ctx);
    // The resampler holds samples from before the reset, so it goes too; the next decoded frame
    // sets up a new one.
    swr_free(&d->swr);
    d->swrRate = 0;
    d->swrFormat = -1;
    d->fifo.clear();
    d->fifoRead = 0;
    // Cancels a pending drop, so dropFrames() has to be called after reset().
    d->toDrop = 0;
}

void AudioDecoder::dropFrames(uint32_t frames)
{
    // Replaces a pending count instead of adding to it. It applies to frames converted from now
    // on, not to those already in the fifo.
    d->toDrop = frames;
}
