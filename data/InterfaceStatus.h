#pragma once
#include <QJsonDocument>
#include <QJsonObject>

class DownloadManager;

// The one rule for the status of a web-interface reply: "status", or "result" when
// "status" is missing or null, read as a number (a text reads 0). A transport failure,
// or a reply that is not a JSON object, reads -1.
class InterfaceStatus
{
public:
    enum
    {
        TransportError = -1,
        Ok = 0,
        CloudLoginFailed = 2,
        CloudAccountLocked = 3
    };

    static int read(const QJsonObject& reply);
    static int read(const QJsonDocument& reply, bool transportError = false);
    static int read(const DownloadManager* manager);
};
