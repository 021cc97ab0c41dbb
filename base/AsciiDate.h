#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Dates as the program stores, compares and sends them: stored and planned times, due limits,
// portal requests and file names. Qt 5's toString(format) takes the system's digits (Persian,
// Arabic or Bengali ones under such a locale), while the store compares its times as ASCII
// text; these always write ASCII digits and English names, whatever the system's locale.
// Shown dates go through GermanDate.
class AsciiDate
{
public:
    // The format of the times the store keeps (start and end of recordings, broadcasts).
    static QString storedFormat() { return QStringLiteral("yyyyMMddhhmmss"); }
    // when in a QDateTime format ("yyyyMMddhhmmss"); an invalid value gives "".
    static QString format(const QDateTime& when, const QString& format);
    static QString format(const QDate& day, const QString& format);
    static QString format(const QTime& time, const QString& format);
    // Reads what format() wrote; invalid when the text does not fit the format.
    static QDateTime dateTime(const QString& text, const QString& format);
    static QDate date(const QString& text, const QString& format);
};
