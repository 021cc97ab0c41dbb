/*
 * Opens one local audio file through libavformat, picks its best audio stream and hands out
 * packets by index. open() builds the demuxer state and reads the first packet ahead, so every
 * later query works on a stream known to be readable or already at its end. readPackets()
 * continues from where it stopped while the requested index equals the expected one; any other
 * index makes it seek first. Compressed packets pass through whole with optional descriptions,
 * whereas PCM is recut into packets of one frame. Packets, leftover PCM bytes and read errors that
 * do not fit one call are kept for a later one.
 */
#include "platform/AudioFileReader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {
// Only local files and only audio demuxers: a downloaded file must never open other files or URLs.
const char kProtocols[] = "file";
const char kDemuxers[] = "mp3,aac,mov,mp4,m4a,wav,ogg,flac";
// Nominal frames of one packet for formats whose packets vary.
const int64_t kNominalVariableFrames = 4096;
}

// Demuxer state shared by the reader's methods. At most one packet is parked in held, and hasHeld
// says whether it counts; next() must drain it before touching the file again, or packets would
// come out of order.
struct AudioFileReader::Private
{
    AVFormatContext* fmt = nullptr;
    AVPacket* pkt = nullptr;  // read buffer
    AVPacket* held = nullptr; // a packet read but not yet handed out
    bool hasHeld = false;
    int streamIndex = -1;
    StreamFormat format;
    CodecConfig config;
    ChannelLayoutInfo layout;
    // Stays -1 when the demuxer cannot tell the first packet's byte position; audioDataByteCount()
    // then falls back to the whole file size.
    int64_t dataStart = -1;
    int64_t fileSize = 0;
    int64_t expected = 0;  // the packet index the next sequential read gives
    QByteArray pcmPending; // PCM bytes read but not yet handed out
    bool pcm = false;
    bool atEnd = false;
    // A read error met after some packets were already gathered: those are delivered first, and a
    // later readPackets() call reports the failure once.
    int stickyError = 0;

    // The free functions accept null, so a reader abandoned halfway through open() is released
    // correctly too.
    ~Private()
    {
        av_packet_free(&pkt);
        av_packet_free(&held);
        avformat_close_input(&fmt);
    }

    // Next packet of the audio stream: 0, AVERROR_EOF or an error.
    int next(AVPacket* out)
    {
        if (hasHeld) {
            av_packet_move_ref(out, held);
            hasHeld = false;
            return 0;
        }
        for (;;) {
            const int ret = av_read_frame(fmt, out);
            if (ret < 0)
                return ret;
            // Marking other streams as discarded does not guarantee that none of their packets
            // arrive, so the index is checked here as well, and a foreign packet is unreferenced
            // before the next read reuses it.
            if (out->stream_index == streamIndex)
                return 0;
            av_packet_unref(out);
        }
    }

    // Converts between packet index and time. frameToPacket() and seekToPacket() must use the same
    // figure, or a frame position would not lead back to its own place in the file.
    int64_t framesPerPacketForSeek() const
    {
        if (pcm)
            return 1;
        return format.framesPerPacket > 0 ? format.framesPerPacket : kNominalVariableFrames;
    }

    bool seekToPacket(int64_t packet)
    {
        // A compressed packet is aimed at its middle: its start, cut to whole microseconds, lies before
        // it, and the seek back from there found the packet before.
        const double aim = pcm ? double(packet) : double(packet) + 0.5;
        // For 1152 frames per packet at 44100 Hz, packet 100 starts at 2.6122449 s, which cut to
        // microseconds falls just before it; aiming at 100.5 gives 2.625306 s, inside the packet.
        const double seconds = aim * double(framesPerPacketForSeek()) / format.sampleRate;
        const double length = fmt->duration > 0 ? double(fmt->duration) / AV_TIME_BASE : 0.0;
        // The half second of slack allows for a length that is only an estimate: with 10 s, a
        // target of 10.4 s is still tried and 10.6 s counts as the end. An unknown length (0)
        // turns the test off.
        if (length > 0 && seconds > length + 0.5) {
            // Beyond the end: nothing more to read (a backward seek would land on the last frame).
            av_packet_unref(held);
            hasHeld = false;
            pcmPending.clear();
            atEnd = true;
            expected = packet;
            return true;
        }
        const int64_t ts = int64_t(seconds * AV_TIME_BASE);
        // Everything buffered belongs to the old position and has to go before the seek; atEnd is
        // cleared so that reading can resume after the end had been reached.
        av_packet_unref(held);
        hasHeld = false;
        pcmPending.clear();
        atEnd = false;
        // With stream index -1 the timestamp is in AV_TIME_BASE units, that is microseconds, and
        // the backward flag picks a point at or before it.
        if (av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        expected = packet;
        return true;
    }
};

AudioFileReader::AudioFileReader()
    : d(new Private)
{ }
AudioFileReader::~AudioFileReader() = default;

std::unique_ptr<AudioFileReader> AudioFileReader::open(const QString& path, PlatformStatus* status, QString* error)
{
    // Every failure returns null through here; what was opened so far is freed by the destructor
    // of r.
    auto fail = [&](PlatformStatus s, const QString& why) {
        if (status)
            *status = s;
        if (error)
            *error = why;
        return std::unique_ptr<AudioFileReader>();
    };
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return fail(kPlatformErrParam, QStringLiteral("not a file"));

    // The static initialiser runs once per process. The log level is global to FFmpeg, so it is
    // only ever lowered, and a quieter setting is left as it is.
    static const bool quiet = [] {
        if (av_log_get_level() > AV_LOG_ERROR)
            av_log_set_level(AV_LOG_ERROR); // no per-file notices ("estimating duration") in the log
        return true;
    }();
    Q_UNUSED(quiet)
    std::unique_ptr<AudioFileReader> r(new AudioFileReader);
    Private* p = r->d.get();
    p->fileSize = info.size();
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", kProtocols, 0);
    av_dict_set(&opts, "format_whitelist", kDemuxers, 0);
    const QByteArray url = QByteArray("file:") + QFile::encodeName(info.absoluteFilePath());
    int ret = avformat_open_input(&p->fmt, url.constData(), nullptr, &opts);
    // avformat_open_input() leaves the options it did not use in the dictionary, so it must be
    // freed on success and failure alike.
    av_dict_free(&opts);
    if (ret < 0)
        return fail(kPlatformErrData, QStringLiteral("cannot open"));
    if (avformat_find_stream_info(p->fmt, nullptr) < 0)
        return fail(kPlatformErrData, QStringLiteral("no stream info"));
    p->streamIndex = av_find_best_stream(p->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (p->streamIndex < 0)
        return fail(kPlatformErrData, QStringLiteral("no audio"));
    // Lets the demuxer skip streams such as cover art instead of delivering packets that next()
    // would throw away.
    for (unsigned i = 0; i < p->fmt->nb_streams; ++i)
        if (int(i) != p->streamIndex)
            p->fmt->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecParameters* par = p->fmt->streams[p->streamIndex]->codecpar;
    if (!AudioFormats::formatFromCodecParameters(par, &p->format, &p->config, &p->layout))
        return fail(kPlatformErrUnsupported, QStringLiteral("unsupported format"));
    p->pcm = p->format.formatId == kFormatLinearPCM;
    p->pkt = av_packet_alloc();
    p->held = av_packet_alloc();
    if (!p->pkt || !p->held)
        return fail(kPlatformErrNoMemory, QStringLiteral("no memory"));
    // Read the first packet now: it tells where the audio data begin.
    ret = p->next(p->held);
    // The parked packet is index 0, matching the initial value of expected, so a first read from 0
    // needs no seek. A file without any packet still opens and simply reads as ended.
    if (ret == 0) {
        p->hasHeld = true;
        p->dataStart = p->held->pos;
    } else if (ret != AVERROR_EOF) {
        return fail(kPlatformErrData, QStringLiteral("unreadable"));
    } else {
        p->atEnd = true;
    }
    if (status)
        *status = kPlatformOk;
    return r;
}

// The container's length comes first, then the stream's own in its time base: 441000 units of
// 1/44100 s make 10 s. Testing for more than 0 also rejects FFmpeg's negative "no value" marker.
double AudioFileReader::estimatedDuration() const
{
    if (d->fmt->duration > 0)
        return double(d->fmt->duration) / AV_TIME_BASE;
    const AVStream* st = d->fmt->streams[d->streamIndex];
    if (st->duration > 0)
        return double(st->duration) * av_q2d(st->time_base);
    return 0.0;
}

int64_t AudioFileReader::audioDataByteCount() const
{
    // Anything stored after the audio, such as trailing tags, is counted too.
    return d->dataStart >= 0 ? std::max<int64_t>(0, d->fileSize - d->dataStart) : d->fileSize;
}

std::vector<FormatListItem> AudioFileReader::formatList() const
{
    FormatListItem item;
    item.format = d->format;
    item.channelLayoutTag = d->layout.tag;
    return {item};
}

bool AudioFileReader::channelLayout(ChannelLayoutInfo* layout) const
{
    if (layout)
        *layout = d->layout;
    return d->layout.channels > 0;
}

// Callers can size a buffer from this. The MPEG figures are the largest frame plus one padding
// byte: 144 * 320000 / 32000 + 1 = 1441 for Layer III and 144 * 384000 / 32000 + 1 = 1729 for
// Layer II. AAC allows 6144 bits, or 768 bytes, per channel.
uint32_t AudioFileReader::packetSizeUpperBound() const
{
    const uint32_t ch = std::max<uint32_t>(1, d->format.channelsPerFrame);
    switch (d->format.formatId) {
    case kFormatLinearPCM:
        return d->format.bytesPerFrame;
    case kFormatMPEGLayer3:
        return 1441; // 320 kbit/s at 32 kHz (or 160 kbit/s at 8 kHz)
    case kFormatMPEGLayer2:
        return 1729; // 384 kbit/s at 32 kHz
    case kFormatMPEGLayer1:
        return 1441;
    case kFormatMPEG4AAC:
        return 768 * ch;
    default:
        return std::max<uint32_t>(8192, 65536);
    }
}

int64_t AudioFileReader::bitRate() const
{
    const StreamFormat& f = d->format;
    // 44100 Hz, 2 channels and 16 bits give 1411200; the 64-bit conversion comes first so that the
    // product cannot overflow 32 bits.
    if (d->pcm && f.bitsPerChannel > 0)
        return int64_t(f.sampleRate) * f.channelsPerFrame * f.bitsPerChannel;
    const AVCodecParameters* par = d->fmt->streams[d->streamIndex]->codecpar;
    if (par->bit_rate > 0)
        return par->bit_rate;
    return std::max<int64_t>(0, d->fmt->bit_rate);
}

int64_t AudioFileReader::frameToPacket(int64_t frame) const
{
    // Rounds down to the packet holding the frame: at 1152 frames per packet, frame 2500 lies in
    // packet 2. For variable packets the index is only nominal, counted in steps of 4096 frames.
    return frame / d->framesPerPacketForSeek();
}

CodecConfig AudioFileReader::codecConfig() const
{
    return d->config;
}

QByteArray AudioFileReader::magicCookie() const
{
    return d->config.extradata;
}

PlatformStatus AudioFileReader::readPackets(int64_t startPacket, uint32_t* ioBytes, PacketDescription* descriptions,
                                            uint32_t* ioPackets, void* buffer)
{
    if (!ioBytes || !ioPackets || !buffer || startPacket < 0)
        return kPlatformErrParam;
    // Both counters carry limits in and results out. They are zeroed before anything can fail, so
    // an error past this point reports no data.
    const uint32_t capacity = *ioBytes;
    const uint32_t maxPackets = *ioPackets;
    *ioBytes = 0;
    *ioPackets = 0;
    if (startPacket != d->expected && !d->seekToPacket(startPacket))
        return kPlatformErrIO;
    if (d->stickyError) {
        d->stickyError = 0;
        return kPlatformErrIO;
    }
    char* out = static_cast<char*>(buffer);
    uint32_t used = 0;
    uint32_t count = 0;
    if (d->pcm) {
        const uint32_t frameBytes = std::max<uint32_t>(1, d->format.bytesPerFrame);
        while (count < maxPackets) {
            // Only whole frames count; a remainder shorter than a frame waits in pcmPending until
            // the next packet completes it.
            const uint32_t avail = uint32_t(d->pcmPending.size()) / frameBytes;
            if (avail > 0) {
                // With 4-byte frames, a 4096-byte packet holds 1024 frames; a caller asking for
                // 1000 gets those, and 24 frames (96 bytes) stay pending. Zero here means the
                // buffer has no room for another frame.
                uint32_t k = std::min({avail, maxPackets - count, (capacity - used) / frameBytes});
                if (k == 0)
                    break;
                memcpy(out + used, d->pcmPending.constData(), size_t(k) * frameBytes);
                d->pcmPending.remove(0, int(k * frameBytes));
                used += k * frameBytes;
                count += k;
                continue;
            }
            // Checked only after the pending bytes are used up, so the last frames of the file are
            // still delivered.
            if (d->atEnd)
                break;
            const int ret = d->next(d->pkt);
            if (ret == AVERROR_EOF) {
                d->atEnd = true;
                break;
            }
            if (ret < 0) {
                if (count == 0)
                    return kPlatformErrIO;
                d->stickyError = ret;
                break;
            }
            d->pcmPending.append(reinterpret_cast<const char*>(d->pkt->data), d->pkt->size);
            av_packet_unref(d->pkt);
        }
    } else {
        const AVStream* st = d->fmt->streams[d->streamIndex];
        while (count < maxPackets && !d->atEnd) {
            const int ret = d->next(d->pkt);
            if (ret == AVERROR_EOF) {
                d->atEnd = true;
                break;
            }
            if (ret < 0) {
                if (count == 0)
                    return kPlatformErrIO;
                d->stickyError = ret;
                break;
            }
            const uint32_t size = uint32_t(d->pkt->size);
            if (size > capacity - used) {
                if (count == 0 && size > capacity) {
                    // Larger than any packet may be: a broken file; skip it.
                    av_packet_unref(d->pkt);
                    continue;
                }
                // The packet does not fit behind those already copied. Moving it into held keeps
                // it for the next call, and as it is not counted, expected still points at it.
                av_packet_move_ref(d->held, d->pkt);
                d->hasHeld = true;
                break;
            }
            memcpy(out + used, d->pkt->data, size);
            if (descriptions) {
                PacketDescription& pd = descriptions[count];
                pd.startOffset = used;
                pd.dataByteSize = size;
                pd.variableFramesInPacket = 0;
                // Only formats without a fixed frame count need this: a duration of 20 in units of
                // 1/1000 s becomes 960 frames at 48000 Hz.
                if (d->format.framesPerPacket == 0 && d->pkt->duration > 0)
                    pd.variableFramesInPacket = uint32_t(
                        av_rescale_q(d->pkt->duration, st->time_base, AVRational{1, int(d->format.sampleRate)}));
            }
            used += size;
            ++count;
            av_packet_unref(d->pkt);
        }
    }
    // Advances by what was delivered, so a caller that continues at startPacket plus the returned
    // count reads on without a seek.
    d->expected += count;
    *ioBytes = used;
    *ioPackets = count;
    return kPlatformOk;
}
