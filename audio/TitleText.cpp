#include "audio/TitleText.h"

namespace {
// Characters that stand between words: they become one blank, so the words stay apart.
bool separates(QChar c)
{
    switch (c.unicode()) {
    case 0x09: // tab
    case 0x0A: // line feed
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case 0x0D: // carriage return
    case 0x85: // next line
        return true;
    default:
        return c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
    }
}
}

QString TitleText::shown(const QString& title)
{
    QString out;
    out.reserve(title.size());
    bool blankPending = false;
    const auto keep = [&](QStringView part) {
        if (blankPending && !out.isEmpty() && !out.back().isSpace() && !part.front().isSpace())
            out.append(QLatin1Char(' '));
        blankPending = false;
        out.append(part);
    };
    for (int i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (c.isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate()) {
            keep(QStringView(title).mid(i, 2));
            ++i;
        } else if (separates(c)) {
            blankPending = true;
        } else if (c.category() != QChar::Other_Control && !c.isSurrogate()) {
            keep(QStringView(title).mid(i, 1));
        }
    }
    return out.trimmed();
}
