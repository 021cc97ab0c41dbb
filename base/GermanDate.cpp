#include "base/GermanDate.h"

QLocale GermanDate::locale()
{
    // Built once: delegates format their dates on every paint.
    static const QLocale german(QLocale::German, QLocale::Germany);
    return german;
}

QString GermanDate::format(const QDateTime& when, const QString& format)
{
    // QDateTime::toString(format) would take the system's names (English under LANG=C).
    return locale().toString(when, format);
}

QString GermanDate::monthName(int month)
{
    return locale().monthName(month, QLocale::LongFormat);
}
