#pragma once
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Conversions from the members of a JSON row to the values the roles answer.
// Numbers never pass through QString::number(double): ids and 14-digit dates would
// come out in exponent form ("1.23457e+06", "2.02401e+13").
class RowValue
{
public:
    // The member as text; empty when missing or not text.
    static QString text(const QJsonObject& row, const QString& key);
    // Text as stored; a number is written as a decimal integer (rows built from the store
    // carry some text columns as numbers and the other way round).
    static QString textOrNumber(const QJsonObject& row, const QString& key);
    // The member as an int; 0 when missing or not a number.
    static int integer(const QJsonObject& row, const QString& key);
    // Like integer(), but a text holding a decimal integer counts too.
    static int integerOrDigits(const QJsonObject& row, const QString& key);
    // The member as a double; 0 when missing or not a number.
    static double number(const QJsonObject& row, const QString& key);

    // A JSON number as a 64-bit integer (rounded; 0 when not a number or out of range).
    // A text of decimal digits (with an optional sign, or an integer with decimals) is accepted too.
    static qint64 int64(const QJsonValue& value);
    // The id as decimal integer text: 1234567 -> "1234567", -3 -> "-3".
    static QString idText(const QJsonValue& value);
    // The member as decimal integer text (number or digits text; "0" when neither).
    static QString decimalText(const QJsonObject& row, const QString& key);

    // A "yyyyMMddhhmmss" value (number or digits text) as a local date-time;
    // invalid when it does not parse (e.g. 0 for a missing member).
    static QDateTime digitsDateTime(const QJsonValue& value);
    // A "yyyy-MM-dd" text as a date, as QDate::fromString with that format reads it; invalid
    // when it does not parse.
    static QDate isoDay(const QString& text);
    // Seconds from the row's "startTime" to its "endTime"; 0 when either does not parse.
    static qint64 durationSeconds(const QJsonObject& row);
    // The digits a number is written with, no decimals ("" when not a number or text).
    static QString digitsText(const QJsonValue& value);

    // An array as it is, one object as an array of one, anything else as an empty array.
    static QJsonArray arrayOrObject(const QJsonValue& value);
};
