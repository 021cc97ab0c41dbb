#pragma once
#include "platform/AudioFormat.h"

#include <cstdint>

// Where a seek in a compressed file starts decoding. A packet decoded on its own is not its sound:
// an MP3 frame takes part of its data from the frames before it (the bit reservoir, up to 511 bytes
// back) and overlaps the one before it in its filter banks, so the first frames after a jump come out
// as silence and then rise. The decoding starts some packets earlier, and what comes out before the
// target is dropped; the target's own frame within its packet is dropped up to as well, so the sound
// starts where the position says.
class SeekPreroll
{
public:
    struct Plan
    {
        int64_t startPacket = 0; // the first packet to decode
        uint32_t dropFrames = 0; // output frames decoded before the target, to drop
    };
    // in: the file's format; bitRate: its bits a second (0 when unknown); targetFrame and
    // targetPacket: where the seek goes, in the input's frames and packets; outputRate: the rate
    // the decoder gives.
    static Plan plan(const StreamFormat& in, int64_t bitRate, int64_t targetFrame, int64_t targetPacket,
                     double outputRate);
    // Packets decoded before the target's for that format and bit rate.
    static int packetsBefore(const StreamFormat& in, int64_t bitRate);

    static constexpr int kReservoirBytes = 511;
    static constexpr int kMostPackets = 32;
};
