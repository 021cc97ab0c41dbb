#pragma once
#include <QJsonObject>
#include <QVariant>

// The roles a server-side and a local recording row answer the same way: title, schedule,
// station and parts. The two recording models ask here first and answer the rest themselves.
class RecordingRoles
{
public:
    // True, with the role's value in *out, for one of those roles; false for any other.
    static bool value(const QJsonObject& row, int role, QVariant* out);
};
