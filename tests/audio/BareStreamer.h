#pragma once
#include "audio/MAC_Streamer.h"

// A reader with nothing to read: the test hands the base its pieces, so its sizing, decoding and
// delivery run on their own.
class BareStreamer : public MAC_Streamer
{
public:
    using MAC_Streamer::MAC_Streamer;
    void Start() override { }
    void Reset() override { Init(); }
};
