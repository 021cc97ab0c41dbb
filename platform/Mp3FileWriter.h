#pragma once
#include "platform/AudioFileWriter.h"

// An MP3 recording: the station's MPEG layer III packets exactly as received, one after the
// other, with no ID3 tag and no Xing/LAME header. Only MP3 input can be held; any other
// format is refused at creation, which sends the caller to its WAV fallback.
class Mp3FileWriter : public AudioFileWriter
{
public:
    // The input format id of MPEG layer III ('.mp3', most significant byte first).
    static constexpr quint32 kFormatMp3 = 0x2E6D7033u;

    ~Mp3FileWriter() override;

    static bool accepts(quint32 formatId) { return formatId == kFormatMp3; }
    CreateResult create(const QString& path, quint32 formatId);
    // Appends one buffer of packets; nothing of it stays in the file when the write fails.
    WriteResult write(const Span* spans, int count);
};
