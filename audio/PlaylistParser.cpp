/*
 * Finds stream URLs in text by trying one format after another on a cleaned list of lines. A
 * format parser that recognises its marker ends the search even if it collected nothing, so M3U
 * handles only text without the other markers. All values pass through append, which decodes and
 * filters them. Nothing is kept between calls.
 */
#include "audio/PlaylistParser.h"

#include "base/PlayerMainBase.h"

#include <QRegularExpression>
#include <QUrl>

QStringList PlaylistParser::parse(const QString& text)
{
    QStringList entries;
    const QStringList l = lines(text);
    if (l.isEmpty() || isHtml(l))
        return entries;
    if (parseASX(l, entries) || parseASXREF(l, entries) || parsePLS(l, entries))
        return entries;
    parseM3U(l, entries);
    return entries;
}

QStringList PlaylistParser::lines(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    QStringList result;
    // A CR/LF pair leaves an empty part between its two characters, which is skipped. Lines are
    // kept untrimmed.
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts))
        if (!line.simplified().isEmpty())
            result.append(line);
    // The first occurrence stays in place, so the order of the entries survives.
    result.removeDuplicates();
    return result;
}

bool PlaylistParser::isHtml(const QStringList& lines)
{
    const QString doctype = QStringLiteral("<!DOCTYPE html");
    if (lines.isEmpty())
        return false;
    if (lines.first().startsWith(doctype, Qt::CaseInsensitive)
        || lines.first().startsWith(QLatin1String("<html"), Qt::CaseInsensitive))
        return true;
    // Covers a page with one other line before its doctype, but only when more than two lines are
    // present.
    return lines.size() > 2 && lines.at(1).startsWith(doctype, Qt::CaseInsensitive);
}

bool PlaylistParser::isAllowedEntry(const QString& entry)
{
    if (entry.isEmpty())
        return true;
    // Text without a scheme gives an empty one and is refused as well.
    const QString scheme = QUrl(entry, QUrl::TolerantMode).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void PlaylistParser::append(QStringList& entries, const QString& value)
{
    // Decoded first, so that the check sees the text that is stored.
    const QString entry = PlayerMainBase::Url_Decode(value);
    if (isAllowedEntry(entry))
        entries.append(entry);
}

bool PlaylistParser::parseASX(QStringList lines, QStringList& entries)
{
    // One tag per line, also for a document written on one line.
    QStringList tags;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String("><"))) {
            tags.append(line);
            continue;
        }
        // The split eats the brackets between neighbouring tags, and the lines below put them
        // back: an ENTRY and a REF written together become two complete tags.
        for (QString piece : line.split(QStringLiteral("><"), Qt::SkipEmptyParts)) {
            if (!piece.startsWith(QLatin1Char('<')))
                piece.prepend(QLatin1Char('<'));
            if (!piece.endsWith(QLatin1Char('>')))
                piece.append(QLatin1Char('>'));
            tags.append(piece);
        }
    }
    lines = tags;

    auto find = [&lines](int from, std::initializer_list<const char*> words) {
        for (int i = from; i < lines.size(); ++i)
            for (const char* w : words)
                if (lines.at(i).contains(QLatin1String(w), Qt::CaseInsensitive))
                    return i;
        return -1;
    };

    int i = find(0, {"<ASX VERSION", "<ASX>"});
    if (i < 0)
        return false;
    for (;;) {
        // "<ENTRY" also matches an ENTRYREF tag. The next search starts at the same line, so such
        // a tag serves as its own reference.
        const int entry = find(i, {"<ENTRY"});
        if (entry < 0)
            return true;
        const int ref = find(entry, {"<REF", "<ENTRYREF"});
        if (ref < 0)
            return true;
        // The value is whatever follows the line's first "=", whatever the attribute.
        QStringList pieces = lines.at(ref).split(QLatin1Char('='));
        // For HREF="u?b=1" the part before the first "=" goes and the rest is joined again, so the
        // value keeps its own "=". Splitting at the quotes then leaves u?b=1. A line without "="
        // gives no entry.
        pieces.removeFirst();
        QString value = pieces.join(QLatin1Char('='));
        value.remove(QLatin1String("/>"));
        QStringList quoted;
        for (const QString& p : value.split(QLatin1Char('"'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty())
                quoted.append(p);
        if (!quoted.isEmpty()) {
            QString first = quoted.first();
            first.remove(QLatin1Char('"'));
            first = first.trimmed();
            if (!first.isEmpty())
                append(entries, first);
        }
        // Moves past this reference, which guarantees progress. The search then needs a new entry
        // tag, so further references inside the same entry are passed over.
        i = ref + 1;
    }
}

// The section name must be in the first line. Keys match by substring, so "File1" and "File2" both
// fit "file"; their numbers are ignored and line order counts.
bool PlaylistParser::parseSection(const QStringList& lines, const QString& section, const QString& key,
                                  QStringList& entries)
{
    if (lines.isEmpty() || !lines.first().contains(section, Qt::CaseInsensitive))
        return false;
    for (int i = 1; i < lines.size(); ++i) {
        QStringList pieces = lines.at(i).split(QLatin1Char('='));
        if (pieces.size() < 2 || !pieces.first().contains(key, Qt::CaseInsensitive))
            continue;
        pieces.removeFirst();
        // Joins the value again in case the URL itself contains "=".
        append(entries, pieces.join(QLatin1Char('=')).trimmed());
    }
    return true;
}

bool PlaylistParser::parseASXREF(const QStringList& lines, QStringList& entries)
{
    return parseSection(lines, QStringLiteral("[Reference]"), QStringLiteral("Ref"), entries);
}

bool PlaylistParser::parsePLS(const QStringList& lines, QStringList& entries)
{
    return parseSection(lines, QStringLiteral("[playlist]"), QStringLiteral("file"), entries);
}

bool PlaylistParser::parseM3U(const QStringList& lines, QStringList& entries)
{
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QString trimmed = line.trimmed();
        // fromUserInput accepts a bare host name by assuming a scheme, but append receives the
        // original text and drops it for lack of one.
        if (QUrl::fromUserInput(trimmed).isValid())
            append(entries, trimmed);
    }
    return true;
}
