#pragma once
#include "platform/AudioFormat.h"

#include <memory>

// Decoder from an input format to the engine's PCM (44100 Hz, stereo, float, interleaved),
// libavcodec + libswresample underneath. Input is pulled through a callback, as many packets
// at a time as it likes; a mono source goes to both channels at unity gain. State (pending
// output, codec state) carries over between fill() calls.
class AudioDecoder
{
public:
    // Hands out up to *ioPackets packets: sets *ioPackets, *data, *bytes and, for input of
    // variable packet size, *descriptions (offsets relative to *data). A non-zero return with
    // 0 packets ends the current fill() call.
    using InputProc = PlatformStatus (*)(void* user, uint32_t* ioPackets, const void** data, uint32_t* bytes,
                                         const PacketDescription** descriptions);

    static std::unique_ptr<AudioDecoder> create(const StreamFormat& input, const StreamFormat& output,
                                                const CodecConfig& config, PlatformStatus* status = nullptr);
    ~AudioDecoder();

    uint32_t maximumOutputPacketSize() const; // bytes of one output frame (8)

    // Fills at most *ioFrames output frames (bytes = frames * 8) into out; returns the number
    // produced in *ioFrames. Ends when that many frames are there or the input callback
    // reports the end of its input. Undecodable packets are skipped.
    PlatformStatus fill(InputProc proc, void* user, uint32_t* ioFrames, void* out, PacketDescription* outDescriptions);
    // Output frames decoded but not yet handed out by fill().
    uint32_t pendingFrames() const;
    // Forget all state (after a seek).
    void reset();
    // The next output frames decoded are dropped (a seek decodes from before its target). reset() ends it.
    void dropFrames(uint32_t frames);

    struct Private;

private:
    AudioDecoder();
    std::unique_ptr<Private> d;
};
