#pragma once
#include "audio/MAC_Streamer.h"
#include "platform/AudioFileReader.h"

#include <QMutex>
#include <functional>
#include <memory>

// Reads a local audio file block by block on the player thread; seekable, honours pause.
class MAC_FileRead : public MAC_Streamer
{
    Q_OBJECT
public:
    explicit MAC_FileRead(CAudioPlay* owner, QObject* parent = nullptr);
    ~MAC_FileRead() override;

    bool InitFile(char* path);
    unsigned int ReadData() override;
    void Start() override;
    bool Seek(int seconds);
    // To a moment within a second (a pause resumes where its sound stopped). `announce` runs once the
    // seek is sure, while the reader stands still: what it reads next is the jump's first block.
    bool SeekTo(double seconds, const std::function<void()>& announce = {});
    void Reset() override;

    std::unique_ptr<AudioFileReader> audioFile;
    int64_t nextPacket = 0;
    QMutex fileMutex;

private:
    std::atomic<bool> seekPending{false}; // the decoder forgets its state before the next block
    int64_t seekFrame = 0;                // where the last seek went, in the input's frames (fileMutex)
};
