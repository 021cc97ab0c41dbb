#pragma once
#include "audio/cStreamDecoder.h"
#include "platform/AudioFormat.h"

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <cmath>
#include <vector>

class CAudioPlay;

// Base of the stream and file readers: the input and output formats, buffer sizing, the
// decoder, delivery to the player's devices, the position and the end-of-data handling.
// Derives from QThread but is never started; its reading runs on the player's thread.
class MAC_Streamer : public QThread
{
    Q_OBJECT
public:
    explicit MAC_Streamer(CAudioPlay* owner, QObject* parent = nullptr);
    ~MAC_Streamer() override;

    virtual unsigned int ReadData() { return 0; }
    virtual void Start() = 0;
    virtual void Stop();
    virtual void Reset() = 0;

    void Init();
    void DeInit();
    void AdjustBuffer(unsigned int maxPacketSize, long stream);
    void InitOutputDecoder();
    void Decode(unsigned int bytes, unsigned int packets, void* data, PacketDescription* descriptions);
    void AddDataStreamBuffer(char* data, unsigned int bytes, unsigned int packets, PacketDescription* descriptions,
                             int stream);
    void InitEOF();

    // Takes the input format from a format list: one entry as it is (with the source's
    // channel layout, when it has one), else the first decodable entry. False when none fits.
    bool chooseInputFormat(const std::vector<FormatListItem>& list, const ChannelLayoutInfo* sourceLayout);

    QByteArray magicCookie;
    uint32_t magicCookieSize = 0;
    StreamFormat streamFormat[2];
    uint32_t maxPacketSize[2] = {0, 0};
    uint32_t packetsPerBuffer[2] = {0, 0};
    uint32_t bufferBytes[2] = {0, 0};
    std::vector<PacketDescription> inputPacketDescriptions;
    QByteArray channelLayout;
    uint32_t channelLayoutSize = 0;
    cStreamDecoder decoder;
    CAudioPlay* owner = nullptr;
    std::vector<char> inputBuffer;
    uint32_t inputBufferCapacity = 0;
    std::atomic<double> position{0.0};
    double duration = 0.0;
    // The duration in whole seconds as shown, rounded as the position is: a position, which never
    // passes the duration, then never shows past it either.
    int durationSeconds() const { return int(std::lround(duration)); }
    double lastPosition = -1.0;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> endOfData{false};
    std::atomic<bool> readError{false};
    std::atomic<uint32_t> framesDecoded{0};
    // The next decoded sound does not follow on from the last (a seek): its delivery says so.
    std::atomic<bool> pcmStartsAnew{false};
    // Setup data of the input codec that the stream format cannot carry (AAC in MP4, FLAC).
    CodecConfig codecConfig;

protected:
    void run() override { }
};
