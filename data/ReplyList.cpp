/*
 * Brings the portal's list replies into one array form and looks for filter keys in requests, with
 * no state between calls.
 */
#include "data/ReplyList.h"

#include <QJsonValue>

QJsonArray ReplyList::items(const QJsonObject& reply, const QString& listKey, const QString& itemKey, SingleObject rule)
{
    // A missing or mistyped level reads as an empty object or undefined value, so such a reply
    // ends as an empty array.
    const QJsonValue member = reply.value(listKey).toObject().value(itemKey);
    QJsonArray list = member.toArray();
    if (!list.isEmpty() || !member.isObject())
        return list;
    // A total sent as text does not count: "1" leaves the list empty unless the rule is Always.
    const QJsonValue total = reply.value(QStringLiteral("total"));
    if (rule == Always || (total.isDouble() && total.toInt() > 0))
        list.append(member);
    return list;
}

bool ReplyList::sendsAny(const QJsonObject& request, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (request.contains(QLatin1String(key)))
            return true;
    }
    return false;
}
