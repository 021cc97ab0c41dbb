/*
 * Recognises a raw ICY reply by its first bytes, then collects its header lines until the empty
 * line. The unfinished line carries over between scan() calls, so reset() must come before another
 * reply.
 */
#include "audio/IcyHeaderScanner.h"

#include "audio/IcyMetadataFilter.h"

namespace {
const QByteArray kIcyStatus("ICY 200 OK");
}

bool IcyHeaderScanner::isIcyReply(const QByteArray& firstBytes)
{
    return firstBytes.size() >= kIcyStatus.size() && firstBytes.startsWith(kIcyStatus);
}

bool IcyHeaderScanner::mayBecomeIcyReply(const QByteArray& bytes)
{
    // Empty input passes too; from ten bytes on, isIcyReply() decides.
    return bytes.size() < kIcyStatus.size() && kIcyStatus.startsWith(bytes);
}

void IcyHeaderScanner::reset()
{
    m_line.clear();
    m_lines.clear();
    m_complete = false;
}

int IcyHeaderScanner::scan(const char* data, int length)
{
    if (m_complete)
        return 0;
    for (int i = 0; i < length; ++i) {
        const char c = data[i];
        if (c != '\n') {
            m_line.append(c);
            continue;
        }
        // CR LF ends a line; a bare LF is taken as well.
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        if (m_line.isEmpty()) {
            m_complete = true;
            // Steps past the newline as well: with the empty line's LF at offset 41, audio begins
            // at 42.
            return i + 1;
        }
        m_lines.append(IcyMetadataFilter::metaDataString(m_line));
        m_line.clear();
    }
    return -1;
}

int IcyHeaderScanner::metaInterval() const
{
    // Text that is no number gives 0, as does a negative value.
    const QString key = QStringLiteral("icy-metaint:");
    for (const QString& line : m_lines)
        if (line.startsWith(key, Qt::CaseSensitive))
            return qMax(0, line.mid(key.size()).trimmed().toInt());
    return 0;
}
