/*
 * Boils a web-interface reply down to one number: the manager overload passes its reply to the
 * document overload, which passes the object on to the first.
 */
#include "data/InterfaceStatus.h"

#include "data/DownloadManager.h"

#include <QJsonValue>

int InterfaceStatus::read(const QJsonObject& reply)
{
    QJsonValue v = reply.value(QLatin1String("status"));
    // {"status":null,"result":2} reads 2, but {"status":"3","result":2} reads 0: a text does not
    // fall back.
    if (v.isUndefined() || v.isNull())
        v = reply.value(QLatin1String("result"));
    // QJsonValue::toInt gives 0 for text, bool, null and missing values.
    return v.toInt();
}

int InterfaceStatus::read(const QJsonDocument& reply, bool transportError)
{
    if (transportError || !reply.isObject())
        return TransportError;
    return read(reply.object());
}

int InterfaceStatus::read(const DownloadManager* manager)
{
    if (!manager)
        return TransportError;
    return read(manager->response, manager->error);
}
