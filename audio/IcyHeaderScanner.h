#pragma once
#include <QByteArray>
#include <QStringList>

// Reads the header of a raw "ICY 200 OK" reply by hand: CR LF lines that may span reads, ended
// by an empty line. Only the header lines are taken; what follows the empty line is audio.
class IcyHeaderScanner
{
public:
    static bool isIcyReply(const QByteArray& firstBytes);
    // True while `bytes` could still become the start of an ICY reply once more bytes come.
    static bool mayBecomeIcyReply(const QByteArray& bytes);

    void reset();
    // Scans the bytes of one read; returns the offset in them where the audio begins, or -1 when
    // the header is not complete yet (all of them were header).
    int scan(const char* data, int length);
    bool isComplete() const { return m_complete; }
    const QStringList& lines() const { return m_lines; }
    // The value of the first "icy-metaint:" line (case-sensitive), 0 without one.
    int metaInterval() const;

private:
    QByteArray m_line;
    QStringList m_lines;
    bool m_complete = false;
};
