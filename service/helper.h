#pragma once
#include "data/regularType.h"

#include <QDateTime>
#include <QList>

// The next-date rule of weekly and monthly recording rules.
class helper
{
public:
    // The next start after `after` (or from `from` when `after` is invalid) on one of the
    // weekdays `days` (0 Monday .. 6 Sunday), for a monthly rule only in the weeks flagged in
    // `weeks` (1, 2, 4, 8, 16: days 1-7, 8-14, 15-21, 22-28, 29-31), at the time of day of
    // `from`. Invalid when there is none (within 7 days weekly, 100 days monthly).
    static QDateTime GetNextDatumSendung(QDateTime from, QDateTime after, regularType type, QList<int> days, int weeks);
};
