/*
 * Turns loosely typed JSON members into the types the model roles need, without any state. int64()
 * is the core: the id and decimal texts, and digitsText() for numbers, are built on it, and the
 * date and duration readers build on digitsText(). Input that does not convert gives 0, an empty
 * text or an invalid date, not an error, so a missing number looks like a real 0.
 */
#include "data/RowValue.h"

#include "base/AsciiDate.h"

#include <cmath>

QString RowValue::text(const QJsonObject& row, const QString& key)
{
    return row.value(key).toString();
}

QString RowValue::textOrNumber(const QJsonObject& row, const QString& key)
{
    const QJsonValue v = row.value(key);
    if (v.isDouble())
        return QString::number(int64(v));
    return v.toString();
}

int RowValue::integer(const QJsonObject& row, const QString& key)
{
    // toInt() does not round: a member of 2.5 gives 0.
    return row.value(key).toInt();
}

int RowValue::integerOrDigits(const QJsonObject& row, const QString& key)
{
    const QJsonValue v = row.value(key);
    if (v.isString()) {
        bool ok = false;
        // Stricter than int64(): " 42 " gives 42, but "42.0" gives 0.
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    return v.toInt();
}

double RowValue::number(const QJsonObject& row, const QString& key)
{
    return row.value(key).toDouble();
}

qint64 RowValue::int64(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // 2^63 is the first value a qint64 cannot hold.
        if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0)
            return 0;
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The range check has to come first,
        // as llround() has no defined result for a value that does not fit.
        return static_cast<qint64>(std::llround(d));
    }
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        // An integer written with decimals ("4711.0") is the same id.
        const double d = text.toDouble(&ok);
        // Text with a real fraction is refused, not rounded: "4711.5" gives 0. The bound lies
        // below 2^53, up to which a double holds each integer exactly.
        if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
            return static_cast<qint64>(d);
        return 0;
    }
    return 0;
}

QString RowValue::idText(const QJsonValue& value)
{
    return QString::number(int64(value));
}

QString RowValue::digitsText(const QJsonValue& value)
{
    // Going through int64() keeps all 14 digits of 20240131201500. Text is only trimmed, not
    // checked for digits, and other types give "" where decimalText() gives "0".
    if (value.isDouble())
        return QString::number(int64(value));
    if (value.isString())
        return value.toString().trimmed();
    return QString();
}

QDateTime RowValue::digitsDateTime(const QJsonValue& value)
{
    return AsciiDate::dateTime(digitsText(value), QStringLiteral("yyyyMMddhhmmss"));
}

QDate RowValue::isoDay(const QString& text)
{
    // The exact form is read by hand: the format parser makes a local date-time, and so reads
    // the time zone, on every call, which lists of many thousand episodes paid for dearly.
    auto digit = [&text](int i) { return text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); };
    // The size test comes first because at() needs an index in range. Only the shape is checked
    // here: "2024-02-30" passes and becomes an invalid QDate.
    if (text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') && digit(0) && digit(1)
        && digit(2) && digit(3) && digit(5) && digit(6) && digit(8) && digit(9))
        return QDate(text.leftRef(4).toInt(), text.midRef(5, 2).toInt(), text.midRef(8, 2).toInt());
    return AsciiDate::date(text, QStringLiteral("yyyy-MM-dd"));
}

qint64 RowValue::durationSeconds(const QJsonObject& row)
{
    const QDateTime start = digitsDateTime(row.value(QStringLiteral("startTime")));
    const QDateTime end = digitsDateTime(row.value(QStringLiteral("endTime")));
    // The result is negative when the end lies before the start.
    return (start.isValid() && end.isValid()) ? start.secsTo(end) : qint64(0);
}

QJsonArray RowValue::arrayOrObject(const QJsonValue& value)
{
    if (value.isArray())
        return value.toArray();
    // An empty object counts as one element too.
    if (value.isObject())
        return QJsonArray{value};
    return QJsonArray();
}

QString RowValue::decimalText(const QJsonObject& row, const QString& key)
{
    return QString::number(int64(row.value(key)));
}
