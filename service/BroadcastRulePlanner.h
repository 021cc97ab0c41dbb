#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

// The store side of the rules that follow a broadcast (types 2 and 3): which rules need new
// dates, and planning the dates the portal names for a rule.
class BroadcastRulePlanner
{
public:
    // One work item per active rule with fewer than two recordings ending after `now`:
    // "<rule id>,<type>,<broadcast id>###<yyyyMMddhhmmss>", from the latest such recording's
    // start, else the rule's own start.
    static QStringList workItems(const QDateTime& now);

    // Plans every date of a "getBroadcastNextDates" reply ("broadcast" as an array or one
    // object) as a local recording linked to the rule, unless that date is already planned.
    // An empty reply with status 0 sets the rule inactive. Returns the number of new recordings.
    static int planDates(qint64 ruleId, const QJsonObject& reply, int status);
};
