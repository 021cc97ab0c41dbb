#pragma once
#include <QDateTime>
#include <QString>

// The planned recordings that are due: start less than a minute ahead, or already past.
class DueRecordings
{
public:
    // Seconds ahead of its start at which a planned recording is taken up.
    static constexpr int LeadSeconds = 60;

    // Takes the earliest due planned recording (status 0), marks it running (status 1) and
    // returns its id; empty when none is due.
    static QString takeNext(const QDateTime& now);
    // Gives a recording that was taken up but never began recording back to the plan, so
    // that the next recorder carries it out (or fails it when its end has passed).
    static void returnToPlan(const QString& id);
    // Finishes a recording whose writer ran, unless its row was finished already: the end time
    // now and status 2, or -2 when no file was made.
    static void finish(const QString& id, const QDateTime& now);
};
