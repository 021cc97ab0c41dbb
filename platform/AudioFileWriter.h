#pragma once
#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A recording file being written: created exclusively (an existing file is never replaced),
// written without a user-space cache so that a killed process loses nothing it handed over,
// and cut back to the last whole write when a write fails, so the file stays readable.
// The MP3 and WAV writers add their formats on top.
class AudioFileWriter
{
public:
    enum CreateResult
    {
        Created,
        Exists,      // a file (or link) of that name is there; nothing was touched
        Unsupported, // the writer cannot hold this format
        Failed       // the file system refused (see errorString())
    };
    enum WriteResult
    {
        Written,
        WriteFailed, // nothing of the buffer is in the file (see errorString())
        LimitReached // the buffer would make the file too large for its format; nothing written
    };

    // One run of bytes of a buffer; a buffer is written as a list of them in one go.
    struct Span
    {
        const char* data;
        qint64 size;
    };

    AudioFileWriter() = default;
    virtual ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    QString errorString() const { return m_error; }
    // The system's error number of the last failure (ENOSPC for a full disk), 0 when none.
    int errorCode() const { return m_errno; }
    // Audio bytes in the file (without any header).
    qint64 audioBytes() const { return m_audioBytes; }

    // Closes the file; the format's header gets its final values. False when that failed.
    bool close();

protected:
    CreateResult createFile(const QString& path);
    // Appends the spans at the end of the file. On failure the file is cut back to its size
    // before the call.
    bool appendSpans(const Span* spans, int count);
    // Closes and removes a file this writer has just created.
    void discard();
    bool writeAt(qint64 offset, const char* data, qint64 size);
    qint64 fileSize() const { return m_fileSize; }
    void addAudioBytes(qint64 n) { m_audioBytes += n; }
    void setError(const QString& what, int err);
    // Called before the file is closed: the place to write final header values.
    virtual bool finish() { return true; }

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
    int m_errno = 0;
    qint64 m_fileSize = 0;
    qint64 m_audioBytes = 0;
};
