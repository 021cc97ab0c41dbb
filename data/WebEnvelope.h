#pragma once
#include <QJsonObject>
#include <QString>

// The keys every web-interface request carries. They are inserted after the caller's keys,
// so a caller key of the same name is overwritten; every value is text.
class WebEnvelope
{
public:
    static void apply(QJsonObject& request);
    // Compact JSON of a request with the "pw" value masked, for lastRequest and every printed line.
    static QString printable(QJsonObject request);
};
