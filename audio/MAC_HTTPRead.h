#pragma once
#include "audio/IcyHeaderScanner.h"
#include "audio/IcyMetadataFilter.h"
#include "audio/MAC_Streamer.h"
#include "platform/StreamParser.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

class HttpReadStream;

// Reads an internet radio stream: one GET asking for ICY metadata, a plain HTTP or a raw
// "ICY 200 OK" reply, metadata blocks stripped and their titles announced, the audio fed to the
// stream parser whose callbacks set up the decoder and pass the packets on for decoding and
// delivery. OpenURL (opening thread) returns once the format is known; Start (player thread)
// reads the rest.
class MAC_HTTPRead : public MAC_Streamer
{
    Q_OBJECT
public:
    static const int kReadSize = 4096;
    static const int kPollBudget = 100;             // polls of 100 ms without data
    static const int kMaxOpeningBytes = 256 * 1024; // reply bytes without audio
    static const int kMaxReplyText = 64 * 1024;     // kept for the playlist fallback

    explicit MAC_HTTPRead(CAudioPlay* owner, QObject* parent = nullptr);
    ~MAC_HTTPRead() override;

    bool Open(char* url);
    bool OpenURL(char* url, int unused = 0);
    void Start() override;
    // Also ends a running opening at its next poll and wakes a waiting read. The stop holds
    // until Reset(), so a stopped opening never succeeds.
    void Stop() override;
    void Reset() override;

    bool isCancelled() const { return cancelled.load(); }
    // What the last opening received (up to 64 KB, up to the first zero byte): the text a failed
    // opening hands to playlist parsing.
    QByteArray replyText() const;

    static QString createMetaDataStringWithMostReasonableEncoding(const unsigned char* bytes, long length);

    static void Stream_InPropertyListenerProc(void* client, StreamParser* parser, StreamParser::Property property);
    static void Stream_PacketsProc(void* client, uint32_t bytes, uint32_t packets, const void* data,
                                   const PacketDescription* descriptions);

    std::unique_ptr<StreamParser> fileStream;
    std::unique_ptr<HttpReadStream> readStream; // kept for the reader's life; "none" = not open
    bool decoderFailed = false;
    bool formatReady = false;
    IcyMetadataFilter metadata; // metaInterval, audioBytesSinceMeta, metaText, metaBytesLeft
    QByteArray readBuffer;
    int lastBitRate = 0; // the parser's last figure, bits per second
    int icyBitRate = 0;  // the station's "icy-br" in kbit/s, 0 when it sent none

private:
    enum class Feed
    {
        Ok,
        ParserError
    };
    bool stopped() const;
    void closeStreams();
    void consultResponseHeader();
    void readIcyBitRate();
    Feed feed(const char* data, int length);
    void takeBitRate(StreamParser* parser);

    IcyHeaderScanner icyHeader;
    bool icyDecided = false;
    bool icyReply = false;
    bool icyBitRateRead = false;
    QByteArray replyStart; // the first bytes while it is not clear whether they begin an ICY reply
    QByteArray reply;      // the opening's reply, up to kMaxReplyText
    QString lastTitle;     // the last one announced
    bool titleAnnounced = false;
    std::atomic<bool> cancelled{false};
};
