#include "audio/MAC_FileWrite.h"

#include "audio/MAC_Streamer.h"
#include "platform/FreeFileName.h"
#include "platform/Mp3FileWriter.h"
#include "platform/WavFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cerrno>
#include <vector>

namespace {
const QString kWav = QStringLiteral("wav");

QString fromLocal(char const* p)
{
    return p ? QFile::decodeName(QByteArray(p)) : QString();
}

bool hasWavExtension(const QString& p)
{
    return p.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
}

// Creates the first free name from p on by the free-name rule; a taken name is never touched. A
// name of the writer's row moves on in the row ("a_02" taken: "a_03"), any other name gets the
// suffixes itself: either way the name made is one the rule makes.
template <typename Create>
AudioFileWriter::CreateResult createFree(const QString& row, const QString& p, QString* used, Create create)
{
    const int from = row.isEmpty() ? -1 : FreeFileName::numberOf(row, p);
    const QString ext = QFileInfo(p).suffix();
    AudioFileWriter::CreateResult r = AudioFileWriter::Failed;
    for (int n = qMax(0, from); n < qMax(0, from) + 100000; ++n) {
        const QString name = from >= 0 ? FreeFileName::nameAt(row, n, ext) : FreeFileName::nameAt(p, n);
        r = create(name);
        if (r != AudioFileWriter::Exists) {
            *used = name;
            return r;
        }
    }
    return r;
}
}

MAC_FileWrite::MAC_FileWrite(char const* p, int type)
    : fileType(type)
    , wavSizeLimit(WavFileWriter::kMaxFileBytes)
{
    streamIndex = 1;
    setPath(fromLocal(p));
    requestedPath = path;
    nameRow = path;
    Init();
}

MAC_FileWrite::MAC_FileWrite(char const* p, int type, int kbps, int rate, bool isVbr)
    : fileType(type)
    , bitRateKbps(kbps)
    , sampleRate(rate)
    , vbr(isVbr)
    , wavSizeLimit(WavFileWriter::kMaxFileBytes)
{
    streamIndex = 0;
    setPath(fromLocal(p));
    requestedPath = path;
    nameRow = path;
    Init();
}

MAC_FileWrite::~MAC_FileWrite()
{
    closeFile();
    setPath(QString());
    emit RecordingFinished();
}

bool MAC_FileWrite::isOpen() const
{
    return (mp3File && mp3File->isOpen()) || (wavFile && wavFile->isOpen());
}

bool MAC_FileWrite::closeFile()
{
    bool ok = true;
    if (mp3File && mp3File->isOpen())
        ok = mp3File->close() && ok;
    if (wavFile && wavFile->isOpen())
        ok = wavFile->close() && ok;
    return ok;
}

void MAC_FileWrite::setPath(const QString& p)
{
    QMutexLocker lock(&nameMutex);
    path = p;
    if (!p.isEmpty())
        lastPath = p;
}

void MAC_FileWrite::setNameRow(const QString& firstPath)
{
    QMutexLocker lock(&nameMutex);
    nameRow = firstPath;
}

QString MAC_FileWrite::currentNameRow()
{
    QMutexLocker lock(&nameMutex);
    return nameRow;
}

QString MAC_FileWrite::currentPath()
{
    QMutexLocker lock(&nameMutex);
    return path;
}

QString MAC_FileWrite::fileName()
{
    QMutexLocker lock(&nameMutex);
    return path.isEmpty() ? lastPath : path;
}

bool MAC_FileWrite::storageFull() const
{
    const int code = lastErrorCode.load();
    return code == ENOSPC || code == EDQUOT || code == EFBIG;
}

void MAC_FileWrite::reportError()
{
    if (mp3File && mp3File->errorCode())
        lastErrorCode = mp3File->errorCode();
    else if (wavFile && wavFile->errorCode())
        lastErrorCode = wavFile->errorCode();
    if (errorReported)
        return;
    errorReported = true;
    emit Error(2);
}

void MAC_FileWrite::setPlayer(CAudioPlay* p)
{
    player = p;
}

void MAC_FileWrite::Init()
{
    // A file still open (attached anew without a detach) is finished, not forgotten.
    if (isOpen()) {
        if (!closeFile())
            reportError();
        emit RecordingFinished();
    }
    packetIndex = 0;
    reopenPending.store(false, std::memory_order_release);
    failed = false;
    errorReported = false;
}

void MAC_FileWrite::DeInit()
{
    if (isOpen() && !closeFile())
        reportError();
    setPath(QString());
    emit RecordingFinished();
}

void MAC_FileWrite::Reset()
{
    DeInit();
    Init();
}

qint64 MAC_FileWrite::bytesWritten()
{
    return bytesWrittenCount.load();
}

qint64 MAC_FileWrite::recordedSeconds()
{
    return recordedSecondsCount.load();
}

void MAC_FileWrite::setFileName(QString name)
{
    {
        QMutexLocker lock(&nameMutex);
        nextFileName = name;
    }
    reopenPending.store(true, std::memory_order_release);
}

bool MAC_FileWrite::OpenFile(MAC_Streamer* src)
{
    const QString p = currentPath();
    if (p.isEmpty())
        return false;
    bytesWrittenCount = 0;
    recordedSecondsCount = 0;
    lastReportedSeconds = 0;
    framesWritten = 0;
    if (isOpen())
        return true;
    if (!src)
        return false;
    format = &src->streamFormat[streamIndex];

    QString used;
    if (fileType != 2) {
        if (!mp3File)
            mp3File = std::make_unique<Mp3FileWriter>();
        const uint32_t formatId = format->formatId;
        const auto r = createFree(currentNameRow(), p, &used,
                                  [&](const QString& name) { return mp3File->create(name, formatId); });
        if (r == AudioFileWriter::Created) {
            setPath(used);
            emit FileCreated(used);
            return true;
        }
        // Not an MP3 stream (or no MP3 file possible): record the decoded sound as WAV,
        // under the first free ".wav" name, from the next delivery on.
        fileType = 2;
        streamIndex = 1;
        setPath(FreeFileName::nameAt(p, 0, kWav));
        requestedPath = currentPath();
        return OpenFile(src);
    }

    wavFile = std::make_unique<WavFileWriter>(wavSizeLimit);
    const auto r = createFree(currentNameRow(), p, &used, [&](const QString& name) { return wavFile->create(name); });
    if (r == AudioFileWriter::Created) {
        setPath(used);
        emit FileCreated(used);
        return true;
    }
    failed = true;
    reportError();
    return false;
}

void MAC_FileWrite::AddData()
{
    if (failed)
        return;
    MAC_Streamer* src = source;
    const int bufferStream = streamIndex;

    if (reopenPending.exchange(false, std::memory_order_acq_rel)) {
        QString next;
        {
            QMutexLocker lock(&nameMutex);
            next = nextFileName;
        }
        if (isOpen()) {
            if (!closeFile())
                reportError();
            emit RecordingFinished();
        }
        // The name follows what is actually written: after a fall-back to WAV, ".wav".
        if (fileType == 2 && !next.isEmpty() && !hasWavExtension(next))
            next = FreeFileName::nameAt(next, 0, kWav);
        // Counts first: whoever sees the new name must not see the old part's seconds with it.
        bytesWrittenCount = 0;
        recordedSecondsCount = 0;
        lastReportedSeconds = 0;
        framesWritten = 0;
        packetIndex = 0;
        setPath(next);
        requestedPath = next;
    }

    if (!isOpen() && !OpenFile(src))
        return;
    // A recording continued from a reopened stream gets its buffers from a new source.
    if (src && format != &src->streamFormat[streamIndex])
        format = &src->streamFormat[streamIndex];
    // A fall-back to WAV happened at this very buffer, which belongs to the other stream.
    if (streamIndex != bufferStream)
        return;
    if (!data || dataBytes <= 0)
        return;

    if (fileType == 2) {
        if (!writeWavBuffer())
            return;
    } else {
        qint64 frames = 0;
        if (!writeMp3Buffer(&frames))
            return;
        framesWritten += frames;
    }
    packetIndex += int(dataPackets);
    updateSeconds();
}

bool MAC_FileWrite::writeMp3Buffer(qint64* frames)
{
    if (bitRateKbps == 0)
        bitRateKbps = 128;
    std::vector<AudioFileWriter::Span> spans;
    const uint32_t framesPerPacket = format ? format->framesPerPacket : 0;
    if (packetDescriptions && dataPackets > 0) {
        spans.reserve(size_t(dataPackets));
        for (qint64 i = 0; i < dataPackets; ++i) {
            const PacketDescription& d = packetDescriptions[i];
            // A description pointing outside the buffer is skipped, never followed.
            if (d.startOffset < 0 || d.dataByteSize == 0 || d.startOffset + qint64(d.dataByteSize) > dataBytes)
                continue;
            const char* p = data + d.startOffset;
            if (!spans.empty() && spans.back().data + spans.back().size == p)
                spans.back().size += d.dataByteSize;
            else
                spans.push_back({p, qint64(d.dataByteSize)});
            *frames += d.variableFramesInPacket ? d.variableFramesInPacket : framesPerPacket;
        }
    } else {
        spans.push_back({data, dataBytes});
        *frames += dataPackets * framesPerPacket;
    }
    const qint64 before = mp3File->audioBytes();
    if (mp3File->write(spans.data(), int(spans.size())) != AudioFileWriter::Written) {
        reportError();
        return false;
    }
    bytesWrittenCount += mp3File->audioBytes() - before;
    return true;
}

bool MAC_FileWrite::writeWavBuffer()
{
    auto r = wavFile->write(data, dataBytes);
    // A full part is continued in the next one; a buffer too large even for an empty
    // part is an error, not a chain of empty files.
    if (r == AudioFileWriter::LimitReached && wavFile->audioBytes() > 0) {
        if (!startNextWavPart(source))
            return false;
        r = wavFile->write(data, dataBytes);
    }
    if (r != AudioFileWriter::Written) {
        reportError();
        return false;
    }
    bytesWrittenCount = wavFile->audioBytes();
    return true;
}

bool MAC_FileWrite::startNextWavPart(MAC_Streamer* src)
{
    if (!closeFile())
        reportError();
    emit RecordingFinished();
    // The next free number after this part's in the writer's row; a name outside the row gets the
    // free-name rule from the name asked for (taken by now by this very recording).
    const QString row = currentNameRow();
    const QString current = currentPath();
    const int number = row.isEmpty() ? -1 : FreeFileName::numberOf(row, current);
    setPath(number >= 0 ? FreeFileName::nameAt(row, number + 1, QFileInfo(current).suffix()) : requestedPath);
    packetIndex = 0;
    return OpenFile(src);
}

void MAC_FileWrite::updateSeconds()
{
    qint64 seconds = 0;
    if (fileType == 2) {
        const qint64 bytesPerFrame = format && format->bytesPerFrame ? format->bytesPerFrame : 8;
        const qint64 rate = format && format->sampleRate > 0 ? qint64(format->sampleRate) : 44100;
        seconds = bytesWrittenCount / bytesPerFrame / rate;
    } else if (format && format->sampleRate > 0) {
        // The audio actually written, whatever the quality setting says.
        seconds = qint64(double(framesWritten) / format->sampleRate);
    } else {
        seconds = bytesWrittenCount / qMax(1, bitRateKbps / 8) / 1000;
    }
    recordedSecondsCount = seconds;
    if (seconds > lastReportedSeconds) {
        lastReportedSeconds = seconds;
        emit FileSizeChanged();
    }
}
