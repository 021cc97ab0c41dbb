#pragma once
#include <QString>
#include <QUrl>
#include <QUrlQuery>

// Every portal address derives from one base URL: the build's default (https), or
// HALVANA_PORTAL_URL from the environment (plain http only for a loopback host).
class PortalUrl
{
public:
    static QUrl base();
    static QUrl webInterface();                   // /interfaces/kalvoro_mobile_interface.json
    static QUrl scannerInterface();               // /interfaces/scanner_interface
    static QString kickMeTo(const QString& site); // /kick_me_to?site=<site>
    // A page of the portal: the base with this path (and query, encoded) appended.
    static QUrl page(const QString& path, const QUrlQuery& query = QUrlQuery());
    // Resolves a path (e.g. an image path from a reply) against the base; absolute URLs stay.
    static QString resolve(const QString& pathOrUrl);

    // The rule applied to an override; exposed for tests. Fills reason when refused.
    static bool acceptableOverride(const QString& url, QString* reason = nullptr);
    static QString buildDefault();
    // Forget the cached choice (tests change the environment).
    static void reset();
};
