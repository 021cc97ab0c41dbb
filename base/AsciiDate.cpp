/*
 * Writes and reads through the C locale, so text stored under one system locale parses the same
 * under another.
 */
#include "base/AsciiDate.h"

#include <QLocale>

// With "yyyyMMddhhmmss", 5 March 2024 07:08:09 gives 20240305070809.
QString AsciiDate::format(const QDateTime& when, const QString& format)
{
    return QLocale::c().toString(when, format);
}

QString AsciiDate::format(const QDate& day, const QString& format)
{
    return QLocale::c().toString(day, format);
}

QString AsciiDate::format(const QTime& time, const QString& format)
{
    return QLocale::c().toString(time, format);
}

QDateTime AsciiDate::dateTime(const QString& text, const QString& format)
{
    return QLocale::c().toDateTime(text, format);
}

QDate AsciiDate::date(const QString& text, const QString& format)
{
    return QLocale::c().toDate(text, format);
}
