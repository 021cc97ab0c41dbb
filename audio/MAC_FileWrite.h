#pragma once
#include "audio/cOutputDevice.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class CAudioPlay;
class MAC_Streamer;
class Mp3FileWriter;
class WavFileWriter;

// The recording writer: an output device that writes what the player delivers into a file.
// Type 1 is an MP3 file of the station's own packets (stream 0), type 2 a WAV file of the
// decoded sound (stream 1). When a stream cannot go into an MP3 file (an AAC station), the
// writer turns itself into a WAV writer. A file is made at the first buffer; setFileName()
// switches to a new file at the next buffer.
//
// Files are never replaced: a taken name gets the next free "_NN" suffix of the writer's name row
// (the first name given, or setNameRow's), never a suffix on a suffix, and FileCreated reports
// the name actually used, only once the file exists. A failed create or write emits
// Error(2), once until the next Init(). A WAV file that reaches its size limit (4 GiB) is
// continued in a new part named by the same rule.
class MAC_FileWrite : public cOutputDevice
{
    Q_OBJECT
public:
    // The WAV writer (fileType 2).
    MAC_FileWrite(char const* path, int fileType);
    // The MP3 writer (fileType 1) with the recording quality's bit rate, sample rate and VBR flag.
    MAC_FileWrite(char const* path, int fileType, int kbps, int sampleRate, bool vbr);
    ~MAC_FileWrite() override;

    void AddData() override;
    void setPlayer(CAudioPlay* player) override;
    void Init() override;
    void Reset() override;
    void WaitForDeviceFinished() override { }
    void DeInit() override;
    qint64 bytesWritten() override;
    qint64 recordedSeconds() override;
    void setFileName(QString name) override;
    // The current file's path; after a close, the last one's.
    QString fileName() override;

    // Makes the file for the current path; false when there is none afterwards.
    bool OpenFile(MAC_Streamer* source);

    // The first name of the row whose free-name suffixes this writer's files take ("dir/a.mp3":
    // "dir/a_01.mp3", "dir/a_02.wav", ...); by default the name the writer was made with. A name
    // asked for in that row that is taken moves on to the next number of the row.
    void setNameRow(const QString& firstPath);

    // The largest WAV file, header included (4 GiB unless a test makes it small).
    void setWavSizeLimit(qint64 bytes) { wavSizeLimit = bytes; }

    CAudioPlay* player = nullptr;
    int fileType = 2;
    int bitRateKbps = 0;
    int sampleRate = 0;
    bool vbr = false;
    std::atomic<qint64> bytesWrittenCount{0};
    std::atomic<qint64> recordedSecondsCount{0};
    qint64 lastReportedSeconds = 0;
    QString nextFileName;
    int packetIndex = 0;
    std::atomic<bool> reopenPending{false};
    bool failed = false;
    // The system's error number of the failure that raised Error(2) (ENOSPC, EFBIG, ...), 0 when none.
    std::atomic<int> lastErrorCode{0};
    // The storage took no more: the last failure was a full disk, quota or file-size limit.
    bool storageFull() const;

private:
    bool isOpen() const;
    // Closes the open file; false when its last write (the WAV header) failed.
    bool closeFile();
    void setPath(const QString& p);
    QString currentPath();
    void reportError();
    bool writeMp3Buffer(qint64* frames);
    bool writeWavBuffer();
    bool startNextWavPart(MAC_Streamer* src);
    QString currentNameRow();
    void updateSeconds();

    std::unique_ptr<Mp3FileWriter> mp3File;
    std::unique_ptr<WavFileWriter> wavFile;
    QString path;          // the file being written, or to be made next; empty: none
    QString requestedPath; // the name asked for, before the free-name rule moved it on
    QString lastPath;
    QString nameRow;          // the first name of the row the names are taken from
    QMutex nameMutex;         // path, lastPath, nextFileName and nameRow are read from the main thread
    qint64 framesWritten = 0; // MP3: audio frames in the current file
    qint64 wavSizeLimit;
    bool errorReported = false;
};
