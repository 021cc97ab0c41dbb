/*
 * Reads the figures of the cloud account from a request's response and stores them as text in the
 * database, where a refusal becomes "-1" in all three fields.
 */
#include "dialogs/CloudSpaceReply.h"

#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/InterfaceStatus.h"

CloudSpaceReply CloudSpaceReply::read(const DownloadManager* manager)
{
    CloudSpaceReply reply;
    reply.status = InterfaceStatus::read(manager);
    // Returning here leaves the figures at 0 and plusUser false. Other refusals are still parsed,
    // with missing keys read as 0 or false.
    if (!manager || reply.status == InterfaceStatus::TransportError)
        return reply;
    const QJsonObject o = manager->response.object();
    reply.quota = o.value(QLatin1String("quota")).toInt();
    reply.used = o.value(QLatin1String("used")).toInt();
    reply.planned = o.value(QLatin1String("planned")).toInt();
    reply.plusUser = o.value(QLatin1String("plusUser")).toBool();
    return reply;
}

void CloudSpaceReply::storeStatus() const
{
    if (!accepted()) {
        const QString refused = QStringLiteral("-1");
        Database::instance()->SetCloudStatus(refused, refused, refused);
        return;
    }
    Database::instance()->SetCloudStatus(QString::number(quota), QString::number(used), QString::number(planned));
}
