/*
 * Feeds a converter with packets from pendingData and releases the converter state. Each callback
 * starts at packetIndex, takes at most the packets left and moves the index on; a call that finds
 * none left sets inputConsumed. Packets are located by their descriptions or, without them, by the
 * constant bytesPerPacket. The pointers handed out lead into this object's own vectors, which must
 * stay unchanged while the converter reads them.
 */
#include "audio/cStreamDecoder.h"

#include <QThread>
#include <algorithm>

cStreamDecoder::cStreamDecoder(QObject* parent)
    : QObject(parent)
{ }

cStreamDecoder::~cStreamDecoder()
{
    Close();
}

void cStreamDecoder::Close(bool unused)
{
    Q_UNUSED(unused)
    while (decodesInFlight.load() > 0)
        QThread::msleep(100);
    outputBuffer.clear();
    outputBuffer.shrink_to_fit();
    outputPacketDescriptions.clear();
    outputPacketDescriptions.shrink_to_fit();
    converter.reset();
    ready = false;
    failed = false;
}

PlatformStatus cStreamDecoder::DecoderDataProc(void* user, uint32_t* ioPackets, const void** data, uint32_t* bytes,
                                               const PacketDescription** descriptions)
{
    auto* self = static_cast<cStreamDecoder*>(user);
    uint32_t n = std::min(*ioPackets, self->packetCount - self->packetIndex);
    *ioPackets = n;
    if (n == 0) {
        *data = nullptr;
        *bytes = 0;
        if (descriptions)
            *descriptions = nullptr;
        self->inputConsumed = true;
        return kPlatformErrEndOfInput;
    }
    if (self->hasPendingDescriptions) {
        const PacketDescription* first = &self->pendingDescriptions[self->packetIndex];
        const int64_t start = first->startOffset;
        int64_t end = start;
        self->handedOut.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            PacketDescription pd = first[i];
            end = std::max<int64_t>(end, pd.startOffset + pd.dataByteSize);
            // Offsets become relative to the first packet, where *data will point: packets at 1000
            // (400 bytes) and 1400 (300 bytes) go out at 0 and 400, 700 bytes in all.
            pd.startOffset -= start;
            self->handedOut[i] = pd;
        }
        if (start < 0 || end > int64_t(self->pendingData.size())) {
            // Descriptions pointing outside the input: hand out nothing of it.
            self->packetIndex += n;
            *ioPackets = 0;
            *data = nullptr;
            *bytes = 0;
            // The skipped packets count as used, so input ends here only if they were the last;
            // otherwise the call succeeds with zero packets.
            self->inputConsumed = self->packetIndex >= self->packetCount;
            return self->inputConsumed ? kPlatformErrEndOfInput : kPlatformOk;
        }
        *data = self->pendingData.data() + start;
        *bytes = uint32_t(end - start);
        if (descriptions)
            *descriptions = self->handedOut.data();
    } else {
        // Widened before multiplying, so a high packet index does not wrap at 32 bits.
        const uint64_t start = uint64_t(self->packetIndex) * self->bytesPerPacket;
        uint64_t size = uint64_t(n) * self->bytesPerPacket;
        if (start + size > self->pendingData.size())
            size = start < self->pendingData.size() ? self->pendingData.size() - start : 0;
        *data = self->pendingData.data() + start;
        *bytes = uint32_t(size);
        if (descriptions)
            *descriptions = nullptr;
    }
    self->packetIndex += n;
    return kPlatformOk;
}
