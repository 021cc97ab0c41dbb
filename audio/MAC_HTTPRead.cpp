/*
 * Runs one radio connection in two phases. OpenURL polls the HTTP stream and pushes each read
 * through feed, which settles the kind of reply, strips header and metadata, and hands the audio
 * to the stream parser. The parser answers through the two static callbacks, which build the
 * decoder and deliver the packets. Once formatReady is set OpenURL returns, and Start carries on
 * with the same stream, parser and filter state. After a Stop, only Reset makes the object able to
 * open again.
 */
#include "audio/MAC_HTTPRead.h"

#include "audio/CAudioPlay.h"
#include "platform/HttpReadStream.h"

#include <vector>

MAC_HTTPRead::MAC_HTTPRead(CAudioPlay* owner, QObject* parent)
    : MAC_Streamer(owner, parent)
    , readStream(new HttpReadStream)
    , readBuffer(kReadSize, '\0')
{ }

// Defined here because the header only forward-declares HttpReadStream, and unique_ptr needs the
// complete type to delete it.
MAC_HTTPRead::~MAC_HTTPRead()
{
    Reset();
}

// The three flags differ in lifetime: cancelled holds until Reset, stopRequested is also lowered
// by Init, and destroying belongs to the owner.
bool MAC_HTTPRead::stopped() const
{
    return cancelled.load() || stopRequested.load() || (owner && owner->destroying.load());
}

QString MAC_HTTPRead::createMetaDataStringWithMostReasonableEncoding(const unsigned char* bytes, long length)
{
    // A negative length counts as zero and gives an empty byte array.
    return IcyMetadataFilter::metaDataString(
        QByteArray(reinterpret_cast<const char*>(bytes), int(qMax<long>(0, length))));
}

QByteArray MAC_HTTPRead::replyText() const
{
    const int zero = reply.indexOf('\0');
    return zero >= 0 ? reply.left(zero) : reply;
}

bool MAC_HTTPRead::Open(char* url)
{
    // An existing parser means a connection is still in use, so closeStreams must have run before
    // a second opening.
    if (!url || fileStream || stopped())
        return false;
    // The reader's own header parsing handles ICY replies; curl hands them over unparsed.
    if (!readStream->open(QByteArray(url), {QByteArrayLiteral("Icy-MetaData: 1")}))
        return false;
    PlatformStatus status = kPlatformOk;
    fileStream = StreamParser::open(this, &MAC_HTTPRead::Stream_InPropertyListenerProc,
                                    &MAC_HTTPRead::Stream_PacketsProc, kFormatMPEGLayer3, &status);
    // Both halves are undone here; a leftover fileStream would make the next Open refuse.
    if (!fileStream || status != kPlatformOk) {
        fileStream.reset();
        readStream->close();
        return false;
    }
    return true;
}

void MAC_HTTPRead::closeStreams()
{
    fileStream.reset();
    readStream->close();
}

// Called on each pass of feed before filtering. An interval already taken from an ICY header wins
// over the HTTP header.
void MAC_HTTPRead::consultResponseHeader()
{
    readIcyBitRate();
    if (metadata.metaInterval != 0)
        return;
    bool ok = false;
    const int interval = readStream->responseHeader("icy-metaint").trimmed().toInt(&ok);
    if (ok && interval > 0)
        metadata.setInterval(interval);
}

void MAC_HTTPRead::readIcyBitRate()
{
    // The station's own figure: the parser can only guess it from single frames, which for AAC
    // vary with the content.
    if (icyBitRateRead)
        return;
    // Set before the lookup, so a station that sends no figure is not searched again on each read.
    icyBitRateRead = true;
    QByteArray value;
    if (icyReply) {
        const QString key = QStringLiteral("icy-br:");
        for (const QString& line : icyHeader.lines())
            if (line.startsWith(key, Qt::CaseInsensitive)) {
                // The key has 7 characters, so "icy-br:128" leaves "128".
                value = line.mid(key.size()).toLatin1();
                break;
            }
    } else {
        value = readStream->responseHeader("icy-br");
    }
    // Some servers send "128,128".
    bool ok = false;
    // "128,128" yields 128; a missing or unreadable value fails toInt and ends as 0, which leaves
    // the parser's figure in use.
    const int kbps = value.split(',').value(0).trimmed().toInt(&ok);
    icyBitRate = ok && kbps > 0 && kbps < 100000 ? kbps : 0;
    if (icyBitRate)
        owner->SetBitrate(icyBitRate);
}

// Takes the bytes of one read in order. Its state (icyDecided, icyHeader, metadata) carries over
// between calls, so header and metadata blocks may be split across reads.
MAC_HTTPRead::Feed MAC_HTTPRead::feed(const char* data, int length)
{
    if (!icyDecided) {
        // The status line may come in pieces; decide once at least its length has arrived.
        replyStart.append(data, length);
        if (IcyHeaderScanner::mayBecomeIcyReply(replyStart) && !replyStart.isEmpty())
            return Feed::Ok;
        icyDecided = true;
        icyReply = IcyHeaderScanner::isIcyReply(replyStart);
        // The copy outlives the clear. With icyDecided now true, the nested call goes past this
        // block and handles all bytes held back so far.
        const QByteArray first = replyStart;
        replyStart.clear();
        return feed(first.constData(), first.size());
    }
    if (icyReply && !icyHeader.isComplete()) {
        const int audioAt = icyHeader.scan(data, length);
        if (audioAt < 0)
            return Feed::Ok; // the whole read was header
        // The header ends inside this read. If audio starts at 300 of 4096 bytes, the remaining
        // 3796 go on to the filter, which needs the interval first to find the metadata blocks.
        metadata.setInterval(icyHeader.metaInterval());
        data += audioAt;
        length -= audioAt;
    }
    consultResponseHeader();

    QByteArray audio;
    QStringList titles;
    metadata.filter(data, length, audio, titles);
    // Stations repeat the title in every block (often once a second): only a new one is news.
    for (const QString& title : titles) {
        // The flag lets an empty first title through, which would otherwise equal the initially
        // empty lastTitle.
        if (titleAnnounced && title == lastTitle)
            continue;
        titleAnnounced = true;
        lastTitle = title;
        emit owner->titleChanged(title);
    }
    // A read can consist of metadata alone, leaving nothing to parse.
    if (audio.isEmpty() || !fileStream)
        return Feed::Ok;
    // FFmpeg's frame parsers read up to 64 bytes past their input; give them zeroed room.
    const int audioBytes = audio.size();
    audio.append(64, '\0');
    return fileStream->parseBytes(audio.constData(), uint32_t(audioBytes)) == kPlatformOk ? Feed::Ok
                                                                                          : Feed::ParserError;
}

bool MAC_HTTPRead::OpenURL(char* url, int)
{
    // Cleared before Open, so a refused connection does not leave the previous reply in replyText.
    reply.clear();
    if (!Open(url))
        return false;
    // Init lowers stopRequested; a Stop that came just before is still seen through cancelled.
    Init();
    AdjustBuffer(0, 0);
    owner->status = 6;
    icyHeader.reset();
    icyBitRate = 0;
    icyBitRateRead = false;
    icyDecided = false;
    icyReply = false;
    replyStart.clear();

    qint64 received = 0;
    int budget = kPollBudget;
    while (!stopped()) {
        if (budget <= 0 || formatReady || decoder.failed)
            break;
        if (!readStream->isOpen() || readStream->status() == HttpReadStream::AtEnd)
            break;
        if (!readStream->hasBytesAvailable()) {
            // Counts polls without data in a row, as each successful read refills it: 100 polls of
            // 100 ms give up after about 10 seconds of silence.
            --budget;
            if (formatReady || decoder.failed)
                break;
            readStream->waitForData(100);
            continue;
        }
        const qint64 n = readStream->read(readBuffer.data(), kReadSize);
        if (n <= 0)
            break;
        received += n;
        // Only the remaining room is filled: with 65000 bytes kept, a read of 4096 adds 536.
        if (reply.size() < kMaxReplyText)
            reply.append(readBuffer.constData(), int(qMin<qint64>(n, kMaxReplyText - reply.size())));
        if (feed(readBuffer.constData(), int(n)) == Feed::ParserError)
            break;
        // A reply that keeps sending without ever giving audio (text, a trickle) ends here. An ID3
        // tag before the audio (a cover picture) does not count: only what follows it.
        const qint64 tag = fileStream ? qint64(fileStream->tagBytes()) : 0;
        // With a tag of 300000 bytes, 500000 received count as 200000 and reading goes on; without
        // a tag the limit is reached at 262144. While still inside the tag the difference is 0.
        if (!formatReady && received - qMin(received, tag) >= kMaxOpeningBytes)
            break;
        budget = kPollBudget;
    }
    // Decided by the flags and not by how the loop ended, so a parser error after the format was
    // found still counts as success.
    if (formatReady && !decoder.failed && !stopped())
        return true;
    if (decoderFailed || decoder.failed)
        owner->status = 9;
    // Frees the way for another opening; reply is kept for replyText.
    closeStreams();
    return false;
}

void MAC_HTTPRead::Start()
{
    owner->status = 8;
    if (owner->resetRequested) {
        closeStreams();
        return;
    }
    // Continues where OpenURL left off, without a poll budget: a silent station is waited for
    // until a stop, a reset request or the end of the stream.
    while (!owner->destroying && !stopRequested && !cancelled && !readError && !endOfData) {
        // Leaves without setting endOfData, unlike the end of the stream below.
        if (!readStream->isOpen()) {
            fileStream.reset();
            return;
        }
        if (readStream->status() == HttpReadStream::AtEnd) {
            endOfData = true;
            break;
        }
        if (!readStream->hasBytesAvailable()) {
            readStream->waitForData(100);
            continue;
        }
        const qint64 n = readStream->read(readBuffer.data(), kReadSize);
        if (n <= 0) {
            // A read that fails because of a stop is not reported as the end of the data.
            if (!stopped())
                endOfData = true;
            break;
        }
        feed(readBuffer.constData(), int(n)); // a parser error is ignored while playing
        if (owner->resetRequested)
            break;
    }
    closeStreams();
}

void MAC_HTTPRead::Stop()
{
    // The flags go up before the cancel, so a reader woken by it finds stopped() true.
    cancelled = true;
    MAC_Streamer::Stop();
    readStream->cancel();
}

void MAC_HTTPRead::Reset()
{
    Stop();
    decoder.Close();
    Init();
    closeStreams();
    metadata.reset();
    lastTitle.clear();
    titleAnnounced = false;
    lastBitRate = 0;
    icyBitRate = 0;
    icyBitRateRead = false;
    decoderFailed = false;
    formatReady = false;
    icyHeader.reset();
    icyDecided = false;
    icyReply = false;
    replyStart.clear();
    reply.clear();
    // Lowered after everything else is cleared; until here cancelled keeps stopped() true,
    // although Init has already lowered stopRequested.
    cancelled = false;
    stopRequested = false;
}

void MAC_HTTPRead::takeBitRate(StreamParser* parser)
{
    uint32_t bps = 0;
    if (parser && parser->bitRate(&bps)) {
        // Keeps the parser's own figure even when the station's is shown, because
        // Stream_PacketsProc compares against it to notice a change.
        lastBitRate = int(bps);
        owner->SetBitrate(icyBitRate > 0 ? icyBitRate : int(bps / 1000));
    }
}

void MAC_HTTPRead::Stream_InPropertyListenerProc(void* client, StreamParser* parser, StreamParser::Property property)
{
    auto* self = static_cast<MAC_HTTPRead*>(client);
    if (property == StreamParser::PropBitRate) {
        self->takeBitRate(parser);
        return;
    }
    if (property != StreamParser::PropReadyToProducePackets)
        return;
    // The parser's plain format is the default; a format list, when there is one, replaces it
    // below.
    parser->dataFormat(&self->streamFormat[0]);
    self->takeBitRate(parser);
    std::vector<FormatListItem> list;
    if (parser->formatList(&list)) {
        ChannelLayoutInfo layout;
        const bool hasLayout = parser->channelLayout(&layout);
        // With no usable entry neither formatReady nor decoderFailed is set here, so OpenURL reads
        // on until one of its other limits ends it.
        if (!self->chooseInputFormat(list, hasLayout ? &layout : nullptr))
            return;
    }
    QByteArray cookie;
    if (parser->magicCookie(&cookie)) {
        self->magicCookie = cookie;
        self->magicCookieSize = uint32_t(cookie.size());
    }
    // Must be in place before InitOutputDecoder, which passes it to the converter.
    self->codecConfig = parser->codecConfig();
    self->AdjustBuffer(0, 0);
    self->InitOutputDecoder();
    if (self->decoder.failed)
        self->decoderFailed = true;
    else
        self->formatReady = true;
}

void MAC_HTTPRead::Stream_PacketsProc(void* client, uint32_t bytes, uint32_t packets, const void* data,
                                      const PacketDescription* descriptions)
{
    auto* self = static_cast<MAC_HTTPRead*>(client);
    // Packets that arrive before the decoder is set up are dropped.
    if (bytes == 0 || !self->formatReady)
        return;
    uint32_t bps = 0;
    if (self->fileStream && self->fileStream->bitRate(&bps) && int(bps) != self->lastBitRate) {
        self->lastBitRate = int(bps);
        self->owner->bitrate = self->icyBitRate > 0 ? self->icyBitRate : int(bps / 1000);
    }
    if (self->decoder.failed)
        return;
    // The decoder and the delivery only read the packets.
    void* packetData = const_cast<void*>(data);
    auto* descs = const_cast<PacketDescription*>(descriptions);
    // Decode delivers the decoded sound to devices on stream 1; the call below gives the same
    // packets, still compressed, to devices on stream 0.
    self->Decode(bytes, packets, packetData, descs);
    self->lastPosition = self->position;
    self->AddDataStreamBuffer(static_cast<char*>(packetData), bytes, packets, descs, 0);
}
