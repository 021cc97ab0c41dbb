/*
 * Appends MP3 packets unchanged through the base class's file handling, and refuses other formats
 * before createFile() is called.
 */
#include "platform/Mp3FileWriter.h"

Mp3FileWriter::~Mp3FileWriter()
{
    close();
}

AudioFileWriter::CreateResult Mp3FileWriter::create(const QString& path, quint32 formatId)
{
    if (!accepts(formatId)) {
        setError(QStringLiteral("an MP3 file cannot hold this stream format"), 0);
        return Unsupported;
    }
    return createFile(path);
}

AudioFileWriter::WriteResult Mp3FileWriter::write(const Span* spans, int count)
{
    const qint64 before = fileSize();
    if (!appendSpans(spans, count))
        return WriteFailed;
    // Counts what the file grew by, after a successful append only.
    addAudioBytes(fileSize() - before);
    return Written;
}
