#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The elements of a list reply's array ("sendungList"/"sendung" and the like). The portal
// sends a list of one as the object itself; only an object stands in for the array, so an
// empty array never turns into a blank row.
class ReplyList
{
public:
    enum SingleObject
    {
        WhenTotalAboveZero, // the reply's "total" must be above 0 for the object to count
        Always,
    };

    static QJsonArray items(const QJsonObject& reply, const QString& listKey, const QString& itemKey,
                            SingleObject rule = WhenTotalAboveZero);

    // Whether the request carries any of the keys (the list's filter flag).
    static bool sendsAny(const QJsonObject& request, std::initializer_list<const char*> keys);
};
