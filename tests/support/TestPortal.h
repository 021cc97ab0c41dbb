#pragma once
// Header-only, so that only tests that use it need the app library (PortalUrl).
#include "base/PortalUrl.h"
#include "support/TestServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The portal simulator (tools/portal_sim.py) as the tests drive it through its control endpoints.
namespace TestPortal {
// Points the program's portal address at a running test server (plain http on loopback).
inline void pointAt(const TestServer& server)
{
    qputenv("HALVANA_PORTAL_URL", server.url().toString().toUtf8());
    PortalUrl::reset();
}

// Starts the server and points the program at it; false (see errorText) when it did not start.
inline bool start(TestServer& server)
{
    if (!server.start())
        return false;
    pointAt(server);
    return true;
}

// The requests the simulator recorded for one action, oldest first.
inline QJsonArray requests(const TestServer& portal, const QString& action)
{
    return QJsonDocument::fromJson(portal.get(QStringLiteral("/_sim/requests?action=") + action)).array();
}

// Every request the simulator recorded, oldest first.
inline QJsonArray allRequests(const TestServer& portal)
{
    return QJsonDocument::fromJson(portal.get(QStringLiteral("/_sim/requests"))).array();
}

// A request's JSON without the keys the client adds to every request (client, skin, account).
inline QJsonObject withoutEnvelope(QJsonObject o)
{
    for (const char* k : {"client", "platform", "skin_id", "client_id", "pixelRatio", "anz_items", "user", "pw"})
        o.remove(QLatin1String(k));
    return o;
}

// The simulator answers the action with this reply from now on; page > 0: only that page's request.
inline void setReply(const TestServer& portal, const QString& action, const QJsonObject& reply, int page = 0)
{
    QJsonObject body{{"action", action}, {"reply", reply}};
    if (page > 0)
        body.insert("page", page);
    portal.post("/_sim/reply", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The simulator answers the action with this text as it stands (no JSON envelope of its own).
inline void setRawReply(const TestServer& portal, const QString& action, const QString& text,
                        const QString& contentType = QString())
{
    QJsonObject body{{"action", action}, {"body", text}};
    if (!contentType.isEmpty())
        body.insert("contentType", contentType);
    portal.post("/_sim/reply", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// The simulator fails the action this way; times > 0: only that many times.
inline void fault(const TestServer& portal, const QString& action, const QString& kind, int times = 0)
{
    QJsonObject body{{"action", action}, {"fault", kind}};
    if (times > 0)
        body.insert("times", times);
    portal.post("/_sim/fault", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// How many requests the simulator holds unanswered right now.
inline int held(const TestServer& portal)
{
    return QJsonDocument::fromJson(portal.get("/_sim/state")).object().value("held").toInt();
}
}
