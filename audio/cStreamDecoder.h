#pragma once
#include "platform/AudioDecoder.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <vector>

// Decoder state of a reader: the converter from the input format to the engine's PCM and
// the copies of the input that the converter pulls from.
class cStreamDecoder : public QObject
{
    Q_OBJECT
public:
    explicit cStreamDecoder(QObject* parent = nullptr);
    ~cStreamDecoder() override;

    // Waits until no Decode runs, then disposes the converter and its buffers.
    void Close(bool unused = false);

    std::unique_ptr<AudioDecoder> converter;
    std::vector<PacketDescription> outputPacketDescriptions;
    std::vector<PacketDescription> pendingDescriptions; // empty: input of constant packet size
    bool hasPendingDescriptions = false;
    std::vector<char> outputBuffer;
    uint32_t packetIndex = 0;
    uint32_t packetCount = 0;
    uint32_t bytesPerPacket = 0;
    bool inputConsumed = false;
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::atomic<int> decodesInFlight{0};
    uint32_t pendingBytes = 0;
    std::vector<char> pendingData;
    uint32_t inputChannels = 0;

    // The converter's input callback: hands out the next packets of the current Decode call.
    static PlatformStatus DecoderDataProc(void* user, uint32_t* ioPackets, const void** data, uint32_t* bytes,
                                          const PacketDescription** descriptions);

private:
    std::vector<PacketDescription> handedOut; // rebased descriptions of the last hand-out
};
