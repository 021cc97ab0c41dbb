#include "audio/SeekPreroll.h"

#include <algorithm>
#include <cmath>

int SeekPreroll::packetsBefore(const StreamFormat& in, int64_t bitRate)
{
    if (in.formatId == kFormatLinearPCM || in.framesPerPacket <= 1 || !(in.sampleRate > 0))
        return 0;
    if (in.formatId != kFormatMPEGLayer3)
        return 2; // the overlap of the filter banks: the packet before, and one more
    if (bitRate <= 0)
        return kMostPackets;
    // The packets that hold the reservoir of the packet before the target, that one, and one more.
    const double packetBytes = double(bitRate) / 8.0 * in.framesPerPacket / in.sampleRate;
    const int reservoir = int(std::ceil(kReservoirBytes / std::max(1.0, packetBytes)));
    return std::min(kMostPackets, reservoir + 2);
}

SeekPreroll::Plan SeekPreroll::plan(const StreamFormat& in, int64_t bitRate, int64_t targetFrame, int64_t targetPacket,
                                    double outputRate)
{
    Plan p;
    p.startPacket = std::max<int64_t>(0, targetPacket);
    const int before = packetsBefore(in, bitRate);
    if (before == 0 || in.framesPerPacket <= 1)
        return p;
    p.startPacket = std::max<int64_t>(0, p.startPacket - before);
    const int64_t skipped = std::max<int64_t>(0, targetFrame - p.startPacket * int64_t(in.framesPerPacket));
    p.dropFrames = uint32_t(std::llround(double(skipped) * outputRate / in.sampleRate));
    return p;
}
