#pragma once
#include <QDateTime>
#include <QSet>
#include <QString>

// The planned recordings that are due: start less than a minute ahead, or already past. Their
// status changes go through the store's write queue: the recorder never waits for the store.
class DueRecordings
{
public:
    // Seconds ahead of its start at which a planned recording is taken up.
    static constexpr int LeadSeconds = 60;

    // Takes the earliest due planned recording (status 0) that is not one of `running`, marks it
    // running (status 1) and returns its id; empty when none is due. The row may still say 0
    // while its mark waits for the store, so the caller passes every id it has started.
    static QString takeNext(const QDateTime& now, const QSet<QString>& running = {});
    // Gives a recording that was taken up but never began recording back to the plan, so
    // that the next recorder carries it out (or fails it when its end has passed).
    static void returnToPlan(const QString& id);
    // A recording that was recording when it had to end before its end time, unless its row was
    // finished already: -3 (ended incorrectly), or -2 when no file was made. Its planned end stays.
    static void endedEarly(const QString& id);
};
