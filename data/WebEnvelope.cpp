/*
 * Fills a request object in place with the fixed client keys, plus the login when the cloud is in
 * use, and renders such an object as text.
 */
#include "data/WebEnvelope.h"

#include "data/settingsBase.h"

#include <QJsonDocument>

void WebEnvelope::apply(QJsonObject& request)
{
    if (settingsBase::getUseCloud()) {
        request.insert(QStringLiteral("user"), settingsBase::getCloudUser());
        request.insert(QStringLiteral("pw"), settingsBase::getCloudPass());
    }
    request.insert(QStringLiteral("client"), QStringLiteral("MacOSDesktop"));
    request.insert(QStringLiteral("platform"), QStringLiteral("MacOSDesktop"));
    request.insert(QStringLiteral("skin_id"), QStringLiteral("2019101"));
    request.insert(QStringLiteral("client_id"), settingsBase::getClientId());
    request.insert(QStringLiteral("pixelRatio"), QStringLiteral("2"));
    request.insert(QStringLiteral("anz_items"), QStringLiteral("25"));
}

QString WebEnvelope::printable(QJsonObject request)
{
    // The object came by value, so masking leaves the caller's request intact. Without the check,
    // insert would add a "pw" to requests that have none.
    if (request.contains(QLatin1String("pw")))
        request.insert(QStringLiteral("pw"), QStringLiteral("***"));
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}
