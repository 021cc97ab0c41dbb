#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// One command from outside the window: a "dazivid" link, a later start's argument or a link
// clicked on the start splash. "dazivid|<word>|<arguments>...", parts separated by "|" (also
// written %7C or %7c). parse() reads and checks it; anything that does not pass comes back as
// None, and the window then only raises itself.
class ExternCall
{
public:
    enum class Kind
    {
        None,
        Channel,
        Timer,
        Podcast,
        CustomUrl
    };

    Kind kind = Kind::None;
    QString stationId; // Channel, Timer
    QString title;     // Timer
    QString start;     // Timer: "yyyyMMddhhmmss"
    QString end;       // Timer: a span over midnight already moved to the next day
    QString command;   // Timer: the whole command with "|" separators, its end as written
    QString address;   // Podcast: the feed (trimmed); CustomUrl: the stream, as written
    QString name;      // CustomUrl: the display name, decoded
    QString refusal;   // None: why, for the log

    // The parts of a command text: %7C and %7c count as "|", empty parts are kept.
    static QStringList parts(const QString& text);
    // Reads and checks one command; now decides whether a timer's end still lies ahead.
    static ExternCall parse(const QString& text, const QDateTime& now);

    static constexpr int maxTitleChars = 200;
    static constexpr int maxUrlChars = 2048;
    static constexpr qint64 maxTimerSecs = 24 * 60 * 60;
    static const char* const timeFormat; // "yyyyMMddhhmmss"

    // A station id as a command may carry one: an integer of at most ten digits.
    static bool isStationId(const QString& id);
    // A stream or feed address a command may carry: http or https with a host, not too long.
    static bool isWebAddress(const QString& text);
};
