/*
 * Splits an ICY stream into audio bytes and titles, with counters that last between calls so that
 * a read may end anywhere. Each pass of the loop in filter() handles one of three states: inside a
 * block, at a length byte, or in audio. A completed block goes to streamTitles(), which decodes it
 * and picks out the title pairs.
 */
#include "audio/IcyMetadataFilter.h"

#include <QTextCodec>

void IcyMetadataFilter::reset()
{
    metaInterval = 0;
    audioBytesSinceMeta = 0;
    metaBytesLeft = 0;
    metaText.clear();
}

void IcyMetadataFilter::setInterval(int interval)
{
    metaInterval = qMax(0, interval);
    // Counting starts with the next byte filtered, so the first of them must be the first audio
    // byte. A block under way is not dropped here; that takes reset().
    audioBytesSinceMeta = 0;
}

void IcyMetadataFilter::filter(const char* data, int length, QByteArray& audio, QStringList& titles)
{
    if (metaInterval <= 0) {
        audio.append(data, length);
        return;
    }
    int i = 0;
    while (i < length) {
        if (metaBytesLeft > 0) {
            const int n = qMin(metaBytesLeft, length - i);
            metaText.append(data + i, n);
            metaBytesLeft -= n;
            i += n;
            if (metaBytesLeft == 0)
                titles += streamTitles(metaText);
        } else if (audioBytesSinceMeta >= metaInterval) {
            // The cast keeps length bytes from 128 up positive: 255 gives 4080 bytes. A zero
            // leaves no block to collect, so the next byte is audio again.
            metaBytesLeft = int(static_cast<unsigned char>(data[i])) * 16;
            metaText.clear();
            audioBytesSinceMeta = 0;
            ++i;
        } else {
            const int n = qMin(metaInterval - audioBytesSinceMeta, length - i);
            audio.append(data + i, n);
            audioBytesSinceMeta += n;
            i += n;
        }
    }
}

QString IcyMetadataFilter::metaDataString(const QByteArray& bytes)
{
    static QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // A character cut off at the end shows up in remainingChars and also leads to Latin-1.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return QString::fromLatin1(bytes);
}

QStringList IcyMetadataFilter::streamTitles(const QByteArray& block)
{
    QByteArray bytes = block;
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QString text = metaDataString(bytes);

    QStringList titles;
    const QString open = QStringLiteral("='");
    const QString close = QStringLiteral("';");
    int pos = 0;
    while (pos < text.size()) {
        const int eq = text.indexOf(open, pos);
        if (eq < 0)
            break;
        // The key is what stands since the end of the previous pair (a stray ";" is no part of it).
        QString key = text.mid(pos, eq - pos);
        const int semi = key.lastIndexOf(QLatin1Char(';'));
        if (semi >= 0)
            key = key.mid(semi + 1);
        const int valueStart = eq + open.size();
        int end = text.indexOf(close, valueStart);
        QString value;
        if (end < 0) {
            // An unclosed value loses one final quote: StreamTitle='A - B' gives A - B.
            value = text.mid(valueStart);
            if (value.endsWith(QLatin1Char('\'')))
                value.chop(1);
            end = text.size();
        } else {
            value = text.mid(valueStart, end - valueStart);
        }
        if (key == QLatin1String("StreamTitle"))
            titles.append(value);
        // After an unclosed value this lies beyond the text, which ends the loop.
        pos = end + close.size();
    }
    return titles;
}
