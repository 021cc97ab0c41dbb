#pragma once
#include "app/PlayerDaemonBase.h"

#include <QString>

// The recorder. So far only its one-shot form: the store creates one to fetch the dates of a
// new broadcast rule; it sends that one request, plans what the answer names and deletes itself.
class PlayerDaemon : public PlayerDaemonBase
{
    Q_OBJECT
public:
    // The one-shot instance (the flag is not read): no timers, no socket.
    PlayerDaemon(QObject* parent, bool oneShot);

    // Requests sent and not yet answered; the one-shot instance starts below zero and does
    // not count its request, so its answer takes it further below and it deletes itself.
    int broadcastRequestsPending = 0;

public slots:
    void AddToInfo(QString text);
    // Asks for the next dates of a rule's broadcast (key with "###") outside the recorder's queue.
    void manuelUpdateBroadcastPeriodicalRecording(QString regularRecordingId, QString broadcast_id, int regularType);
    // Plans a local recording for every date of the answer and links it to the rule.
    void onUpdateBroadcastPeriodicalRecordings();
};
