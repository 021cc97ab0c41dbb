#pragma once
#include <QString>
#include <QStringList>

// Turns the text of a reply that was no audio stream into the stream URLs it names, in the
// order they are to be tried. Formats are tried as ASX, ASX reference, PLS, then M3U (which
// takes anything). Every entry passes PlayerMainBase::Url_Decode; an entry that names a scheme
// other than http or https is dropped (an empty entry stays and simply fails to open).
class PlaylistParser
{
public:
    static QStringList parse(const QString& text);

    // The lines the format parsers see: split at CR/LF, blank lines and repeats removed.
    static QStringList lines(const QString& text);
    static bool isHtml(const QStringList& lines);

    // Each appends its entries to `entries` and says whether the text was of its format.
    static bool parseASX(QStringList lines, QStringList& entries);
    static bool parseASXREF(const QStringList& lines, QStringList& entries);
    static bool parsePLS(const QStringList& lines, QStringList& entries);
    static bool parseM3U(const QStringList& lines, QStringList& entries);

    // True for an http or https URL, and for the empty text.
    static bool isAllowedEntry(const QString& entry);

private:
    static bool parseSection(const QStringList& lines, const QString& section, const QString& key,
                             QStringList& entries);
    static void append(QStringList& entries, const QString& value);
};
