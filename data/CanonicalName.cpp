/*
 * Spells out German umlauts, masks what else is not allowed and strips the ends. Maker and checker
 * share one allowed set, so whatever make returns passes onlyNameCharacters.
 */
#include "data/CanonicalName.h"

namespace {
bool allowed(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == ' '
           || u == '(' || u == ')' || u == '-';
}

QString stripUnderscores(QString s)
{
    int start = 0;
    while (start < s.size() && s.at(start) == QLatin1Char('_'))
        ++start;
    int end = s.size();
    while (end > start && s.at(end - 1) == QLatin1Char('_'))
        --end;
    return s.mid(start, end - start);
}
}

QString CanonicalName::make(const QString& name)
{
    QString s = name.trimmed();
    // Has to come before the masking loop, which would turn an umlaut into a bare "_".
    s.replace(QChar(0x00E4), QLatin1String("ae"));
    s.replace(QChar(0x00FC), QLatin1String("ue"));
    s.replace(QChar(0x00F6), QLatin1String("oe"));
    s.replace(QChar(0x00C4), QLatin1String("Ae"));
    s.replace(QChar(0x00DC), QLatin1String("Ue"));
    s.replace(QChar(0x00D6), QLatin1String("Oe"));
    s.replace(QChar(0x00DF), QLatin1String("ss"));
    for (QChar& c : s)
        if (!allowed(c))
            c = QLatin1Char('_');
    s = stripUnderscores(s);
    // Only ASCII is left, so characters are bytes. A cut end gets the same clean-up as the whole.
    if (s.size() > MaxBytes) {
        s.truncate(MaxBytes);
        QString before;
        // Each strip can expose the other kind: "ab_ _" becomes "ab_ ", then "ab", and a last
        // round without change ends the loop.
        do {
            before = s;
            s = stripUnderscores(s.trimmed());
        } while (s != before);
    }
    return s.isEmpty() ? QStringLiteral("_") : s;
}

bool CanonicalName::onlyNameCharacters(const QString& text)
{
    for (const QChar c : text)
        if (!allowed(c))
            return false;
    return true;
}
