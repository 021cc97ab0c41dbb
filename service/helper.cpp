/*
 * Finds the next start of a weekly or monthly rule by stepping day by day from a start date until
 * the weekday, and for monthly rules also the week of the month, matches.
 */
#include "service/helper.h"

#include "base/Clock.h"

#include <cmath>

namespace {
int weekdayOf(const QDate& date)
{
    return date.dayOfWeek() - 1; // 0 Monday
}

int weekOfMonth(const QDate& date)
{
    // Day 7 gives 1, day 8 gives 2 and day 29 gives 5.
    return int(std::ceil(date.day() / 7.0));
}
}

QDateTime helper::GetNextDatumSendung(QDateTime from, QDateTime after, regularType type, QList<int> days, int weeks)
{
    const QDateTime now = Clock::now();
    const QDateTime base = (after.isValid() && after > now) ? after : now;
    const QDateTime stepStart = after.isValid() ? after : from;
    if (!stepStart.isValid() || !from.isValid())
        return QDateTime();

    if (type == regularWeekly && !days.isEmpty()) {
        if (days.contains(weekdayOf(base.date()))) {
            const QDateTime candidate(base.date(), from.time());
            // The base day itself counts only while its slot is later than `after`; the loop below
            // begins one day on from stepStart.
            if (!after.isValid() || after < candidate)
                return candidate;
        }
        for (int step = 1; step <= 7; ++step) {
            const QDate day = stepStart.date().addDays(step);
            if (days.contains(weekdayOf(day)))
                return QDateTime(day, from.time());
        }
        return QDateTime();
    }

    if (type == regularMonthly && !days.isEmpty() && weeks != 0) {
        QList<int> flagged;
        // A mask of 5 (1 + 4) gives weeks 1 and 3.
        for (int week = 1; week <= 5; ++week) {
            if (weeks & (1 << (week - 1)))
                flagged << week;
        }
        for (int step = 1; step <= 100; ++step) {
            const QDate day = stepStart.date().addDays(step);
            if (days.contains(weekdayOf(day)) && flagged.contains(weekOfMonth(day)))
                return QDateTime(day, from.time());
        }
        return QDateTime();
    }
    return QDateTime();
}
