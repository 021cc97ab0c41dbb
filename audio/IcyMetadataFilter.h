#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Removes the in-band metadata blocks of an ICY stream: after every `metaInterval` audio bytes
// comes a length byte (x16) and a block of that many bytes. The state carries over from one call
// to the next, so a block may straddle reads (and the hand-over from opening to playing).
class IcyMetadataFilter
{
public:
    int metaInterval = 0; // audio bytes between two blocks; 0: no metadata
    int audioBytesSinceMeta = 0;
    int metaBytesLeft = 0; // bytes of the current block still to come
    QByteArray metaText;   // the block being collected

    void reset();
    void setInterval(int interval);

    // Appends the audio bytes of data to `audio` and the titles of every block completed here to
    // `titles`, in stream order. With no interval set every byte is audio.
    void filter(const char* data, int length, QByteArray& audio, QStringList& titles);

    // The text of metadata bytes: UTF-8 when the bytes are valid UTF-8, else Latin-1.
    static QString metaDataString(const QByteArray& bytes);
    // The StreamTitle values of a block, in order. A value runs to its closing "';" (or the end
    // of the block), so a title may hold ";" and "'". The block ends at its first zero byte.
    static QStringList streamTitles(const QByteArray& block);
};
