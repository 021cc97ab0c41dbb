#pragma once
#include <QJsonObject>
#include <QList>

// The broadcast rows of a programme reply ("sendungList"/"sendung"), each marked with
// "localRecordingId" when a local recording of that broadcast exists. The ids stay as sent.
class BroadcastRows
{
public:
    static QList<QJsonObject> fromReply(const QJsonObject& reply);
};
