#pragma once
#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as the window shows them. The window speaks German whatever the system's language, so
// day and month names come from a German locale, never from the system's or the default one.
class GermanDate
{
public:
    static QLocale locale();
    // when in a QDateTime format ("dddd, dd.MM.yyyy"); an invalid date gives "".
    static QString format(const QDateTime& when, const QString& format);
    // 1 = "Januar" ... 12 = "Dezember".
    static QString monthName(int month);
};
