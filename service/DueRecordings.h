#pragma once
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The planned recordings that are due: start less than a minute ahead, or already past. Their
// status changes go through the store's write queue: the recorder never waits for the store.
class DueRecordings
{
public:
    // Seconds ahead of its start at which a planned recording is taken up.
    static constexpr int LeadSeconds = 60;
    // A running row left behind whose end is closer than this is judged by its files rather
    // than recorded on for a moment.
    static constexpr int ResumeMarginSeconds = 2;

    // A recording marked running that no living recorder carries out.
    struct Orphan
    {
        QString id;
        QDateTime start;
        QDateTime end;
    };

    // The planned recording (status 0) that starts first among those whose end lies ahead of now;
    // an empty id when there is none. A row whose start does not parse is passed over: it is never due.
    struct Planned
    {
        QString id;
        QDateTime start;
    };
    static Planned nextPlanned(const QDateTime& now);

    // The due planned recordings (status 0, a start that parses) that are not one of `running`,
    // earliest start first: those whose end has passed (missed while no recorder ran), and the
    // first one whose end lies ahead. Only reads: the row may still say 0 while its mark waits
    // for the store, so the caller passes every id it has started.
    struct Due
    {
        QStringList missed;
        QString next;
        bool isEmpty() const { return missed.isEmpty() && next.isEmpty(); }
    };
    static Due due(const QDateTime& now, const QSet<QString>& running = {});
    // Marks a due row running (status 1) for the audio engine, which records it or, when its end
    // has passed, gives it its final status.
    static void take(const QString& id);
    // The due planned recordings marked running (status 1) that are not one of `running`, earliest
    // start first. Only for the holder of the one-recorder lock: for it such a row belongs to a
    // recorder that is gone. The window's live recordings (end not after start) are not among them.
    static QList<Orphan> orphaned(const QDateTime& now, const QSet<QString>& running);
    // Gives a row still marked running its final status, unless it has one already.
    static void settle(const QString& id, int status, std::function<void()> done = {});
    // Gives a recording that was taken up but never began recording back to the plan, so
    // that the next recorder carries it out (or fails it when its end has passed).
    static void returnToPlan(const QString& id, std::function<void()> done = {});
    // A recording that was recording when it had to end before its end time, unless its row was
    // finished already: -3 (ended incorrectly), or -2 when no file was made. Its planned end stays.
    static void endedEarly(const QString& id, std::function<void()> done = {});
};
