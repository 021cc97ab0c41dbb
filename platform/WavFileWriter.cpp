/*
 * Writes a WAV file whose header is rebuilt from the count of audio bytes alone. create() puts
 * down a header for no audio, write() appends whole frames and patches the header from time to
 * time, and finish() patches it a last time. The audio size stays under a limit that keeps the
 * 32-bit size fields from overflowing.
 */
#include "platform/WavFileWriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
void put32(char* p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
}
void put16(char* p, quint16 v)
{
    qToLittleEndian<quint16>(v, p);
}
}

// RIFF header, "fmt " (WAVE_FORMAT_IEEE_FLOAT, 18 bytes), "fact", "data": 58 bytes.
void WavFileWriter::makeHeader(char* h, quint32 dataBytes)
{
    const quint32 frames = dataBytes / WavFileWriter::kBytesPerFrame;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: 50 plus the audio.
    put32(h + 4, quint32(WavFileWriter::kHeaderBytes - 8) + dataBytes);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    // 16 bytes of format fields plus the 2-byte extension length.
    put32(h + 16, 18);
    put16(h + 20, 3); // IEEE float
    put16(h + 22, WavFileWriter::kChannels);
    put32(h + 24, WavFileWriter::kSampleRate);
    put32(h + 28, WavFileWriter::kSampleRate * WavFileWriter::kBytesPerFrame);
    put16(h + 32, WavFileWriter::kBytesPerFrame);
    put16(h + 34, 32);
    put16(h + 36, 0); // no extension
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, frames);
    std::memcpy(h + 50, "data", 4);
    put32(h + kDataSizeOffset, dataBytes);
}

WavFileWriter::WavFileWriter(qint64 maxFileBytes)
    : m_maxFileBytes(std::min(std::max<qint64>(maxFileBytes, kHeaderBytes), kMaxFileBytes))
{ }

WavFileWriter::~WavFileWriter()
{
    // Closed here because finish() of this class can no longer be reached from the base
    // destructor.
    close();
}

qint64 WavFileWriter::maxAudioBytesFor(qint64 maxFileBytes)
{
    const qint64 limit = std::min(std::max<qint64>(maxFileBytes, kHeaderBytes), kMaxFileBytes);
    const qint64 audio = limit - kHeaderBytes;
    // A limit of 100 bytes leaves 42 for audio, so 40, which is five frames.
    return audio - audio % kBytesPerFrame;
}

AudioFileWriter::CreateResult WavFileWriter::create(const QString& path)
{
    const CreateResult r = createFile(path);
    if (r != Created)
        return r;
    m_patchedBytes = 0;
    char header[kHeaderBytes];
    makeHeader(header, 0);
    const Span span{header, kHeaderBytes};
    if (!appendSpans(&span, 1)) {
        discard(); // an empty file is no WAV; it was ours, so it goes
        return Failed;
    }
    return Created;
}

AudioFileWriter::WriteResult WavFileWriter::write(const char* data, qint64 bytes)
{
    // An incomplete frame at the end is dropped, so later frames stay aligned.
    bytes -= bytes % kBytesPerFrame;
    if (bytes <= 0)
        return Written;
    // A buffer that does not fit is refused whole, not shortened.
    if (audioBytes() + bytes > maxAudioBytes()) {
        setError(QStringLiteral("%1 has reached the largest size of a WAV file").arg(path()), 0);
        return LimitReached;
    }
    const Span span{data, bytes};
    if (!appendSpans(&span, 1))
        return WriteFailed;
    // Counted only after the append succeeded, so the header never claims audio that was not
    // written.
    addAudioBytes(bytes);
    // A failed patch loses nothing: the audio is in the file and close() patches again.
    if (audioBytes() - m_patchedBytes >= kPatchEveryBytes)
        patchSizes();
    return Written;
}

bool WavFileWriter::patchSizes()
{
    char header[kHeaderBytes];
    // The cast loses nothing: write() stops at 4294967240 audio bytes at most.
    makeHeader(header, quint32(audioBytes()));
    // Only the three size fields change; rewriting the header whole keeps it simple.
    if (!writeAt(0, header, kHeaderBytes))
        return false;
    // Left alone on failure, so the next write() tries the patch again.
    m_patchedBytes = audioBytes();
    return true;
}

bool WavFileWriter::finish()
{
    return patchSizes();
}
