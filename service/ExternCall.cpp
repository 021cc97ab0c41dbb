/*
 * Turns a command text, its parts separated by bars, into a checked ExternCall, or into one that
 * carries just the reason for its refusal. parse() splits the text, picks a branch by the second
 * part and checks that branch's arguments before it fills in the call, so a refused call holds no
 * half-read fields. The current time is handed in by the caller and matters for timers alone.
 */
#include "service/ExternCall.h"

#include "base/AsciiDate.h"

#include <QRegularExpression>
#include <QUrl>

const char* const ExternCall::timeFormat = "yyyyMMddhhmmss";

namespace {
ExternCall refused(const QString& why)
{
    ExternCall call;
    call.refusal = why;
    return call;
}

// A 14-digit local time that names a real moment; invalid otherwise.
QDateTime commandTime(const QString& text)
{
    // The pattern demands the exact length and plain ASCII digits first; the date parser then
    // turns down digits that name no moment, such as month 13.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{14}$"));
    if (!digits.match(text).hasMatch())
        return QDateTime();
    return AsciiDate::dateTime(text, QString::fromLatin1(ExternCall::timeFormat));
}
}

QStringList ExternCall::parts(const QString& text)
{
    QString joined = text;
    // Both spellings of the encoded bar become real bars before the split, so an encoded bar
    // inside a title or name separates parts too. Empty parts are kept, as the arguments are found
    // by position.
    joined.replace(QLatin1String("%7C"), QLatin1String("|"));
    joined.replace(QLatin1String("%7c"), QLatin1String("|"));
    return joined.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

bool ExternCall::isStationId(const QString& id)
{
    // "-12" passes; "+12", "1.5" and empty text do not.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]{1,10}$"));
    return pattern.match(id).hasMatch();
}

bool ExternCall::isWebAddress(const QString& text)
{
    if (text.isEmpty() || text.size() > maxUrlChars)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

ExternCall ExternCall::parse(const QString& text, const QDateTime& now)
{
    const QStringList p = parts(text);
    if (p.size() < 2)
        return refused(QStringLiteral("fewer than two parts"));
    if (!p.at(0).contains(QLatin1String("dazivid")))
        return refused(QStringLiteral("not a dazivid command"));

    // The first word the second part contains decides, even when its arguments are missing.
    const QString& word = p.at(1);
    ExternCall call;
    if (word.contains(QLatin1String("channelid"), Qt::CaseInsensitive)) {
        if (p.size() < 3)
            return refused(QStringLiteral("channelid without a station"));
        QString id = p.at(2);
        // "123/" is read as 123. The timer branch does not strip slashes, so there the same text
        // is refused.
        id.remove(QLatin1Char('/'));
        if (!isStationId(id))
            return refused(QStringLiteral("channelid: station id is no integer"));
        call.kind = Kind::Channel;
        call.stationId = id;
        return call;
    }
    if (word.contains(QLatin1String("timer"), Qt::CaseInsensitive)) {
        if (p.size() < 6)
            return refused(QStringLiteral("timer with fewer than six parts"));
        if (p.at(2).size() > maxTitleChars)
            return refused(QStringLiteral("timer: title too long"));
        if (!isStationId(p.at(3)))
            return refused(QStringLiteral("timer: station id is no integer"));
        const QDateTime start = commandTime(p.at(4));
        QDateTime end = commandTime(p.at(5));
        if (!start.isValid() || !end.isValid())
            return refused(QStringLiteral("timer: start or end is no time"));
        // An end before the start is on the next day (a span over midnight).
        if (end < start)
            end = end.addDays(1);
        // From 23:30 to 00:15 of the same date the end moves on a day and the span is 2700
        // seconds. Equal times give 0, and an end more than a day before the start stays negative;
        // both are refused.
        const qint64 span = start.secsTo(end);
        if (span <= 0 || span > maxTimerSecs)
            return refused(QStringLiteral("timer: span not within a day"));
        // Judged after the move to the next day, so a timer over midnight is not taken for one
        // that has passed.
        if (end <= now)
            return refused(QStringLiteral("timer: end already passed"));
        call.kind = Kind::Timer;
        call.title = p.at(2);
        call.stationId = p.at(3);
        call.start = p.at(4);
        // Written anew from the moved end, whereas the start keeps the text it came with.
        call.end = AsciiDate::format(end, QString::fromLatin1(timeFormat));
        // The parts are joined with real bars, whichever spelling came in; the end in it is still
        // the one given, not the moved one.
        call.command = p.join(QLatin1Char('|'));
        return call;
    }
    if (word.contains(QLatin1String("podcast"), Qt::CaseInsensitive)) {
        if (p.size() < 3)
            return refused(QStringLiteral("podcast without a feed"));
        const QString feed = p.at(2).trimmed();
        if (!isWebAddress(feed))
            return refused(QStringLiteral("podcast: feed is no web address"));
        call.kind = Kind::Podcast;
        call.address = feed;
        return call;
    }
    if (word.contains(QLatin1String("CUSTOMURL"), Qt::CaseInsensitive)) {
        if (p.size() < 5)
            return refused(QStringLiteral("CUSTOMURL with fewer than five parts"));
        if (!isWebAddress(p.at(2)))
            return refused(QStringLiteral("CUSTOMURL: stream is no web address"));
        call.kind = Kind::CustomUrl;
        call.address = p.at(2);
        // "Radio%20One" becomes "Radio One". The fourth part is required by the count but not
        // read.
        call.name = QUrl::fromPercentEncoding(p.at(4).toUtf8());
        return call;
    }
    return refused(QStringLiteral("unknown command word"));
}
