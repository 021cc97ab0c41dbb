#pragma once
#include "platform/AudioFileWriter.h"

// A WAV recording of decoded sound: IEEE float, 44100 Hz, 2 channels, 32 bits (8 bytes per
// frame), with a fact chunk. The RIFF, fact and data sizes are written at creation, about
// every second of audio and at close, so the file of a killed process plays up to the last
// patch. The sizes are 32-bit: a write that would take the file past its limit (4 GiB, or a
// smaller one given to the constructor) is refused, so the header never wraps.
class WavFileWriter : public AudioFileWriter
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kBytesPerFrame = 8;
    static constexpr qint64 kHeaderBytes = 58;
    // The largest file whose RIFF size (file size - 8) fits 32 bits.
    static constexpr qint64 kMaxFileBytes = qint64(0xFFFFFFFFu) + 8;
    static constexpr qint64 kPatchEveryBytes = qint64(kSampleRate) * kBytesPerFrame;
    // Where the header holds the data chunk's size (little-endian, 32 bits).
    static constexpr int kDataSizeOffset = 54;

    // The whole header of a file holding dataBytes of audio: every size in it follows from that.
    static void makeHeader(char* header, quint32 dataBytes);

    // maxFileBytes: the size the file never passes, header included; capped at kMaxFileBytes.
    explicit WavFileWriter(qint64 maxFileBytes = kMaxFileBytes);
    ~WavFileWriter() override;

    // The audio bytes a file of this limit can hold: whole frames only.
    static qint64 maxAudioBytesFor(qint64 maxFileBytes);
    qint64 maxAudioBytes() const { return maxAudioBytesFor(m_maxFileBytes); }

    CreateResult create(const QString& path);
    // Appends interleaved float frames; bytes must be whole frames. Nothing of the buffer
    // stays in the file when the write fails or the limit is reached.
    WriteResult write(const char* data, qint64 bytes);

protected:
    bool finish() override;

private:
    bool patchSizes();

    qint64 m_maxFileBytes;
    qint64 m_patchedBytes = 0;
};
