#include "data/WebEnvelope.h"

#include <QJsonDocument>

namespace {
// Read through these until the typed settings accessors exist.
QString clientId() { return QString(); }
bool useCloud() { return false; }
QString cloudUser() { return QString(); }
QString cloudPass() { return QString(); }
}

void WebEnvelope::apply(QJsonObject& request)
{
    if (useCloud()) {
        request.insert(QStringLiteral("user"), cloudUser());
        request.insert(QStringLiteral("pw"), cloudPass());
    }
    request.insert(QStringLiteral("client"), QStringLiteral("MacOSDesktop"));
    request.insert(QStringLiteral("platform"), QStringLiteral("MacOSDesktop"));
    request.insert(QStringLiteral("skin_id"), QStringLiteral("2019101"));
    request.insert(QStringLiteral("client_id"), clientId());
    request.insert(QStringLiteral("pixelRatio"), QStringLiteral("2"));
    request.insert(QStringLiteral("anz_items"), QStringLiteral("25"));
}

QString WebEnvelope::printable(QJsonObject request)
{
    if (request.contains(QLatin1String("pw")))
        request.insert(QStringLiteral("pw"), QStringLiteral("***"));
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}
