/*
 * Works out where jumps in the player bar land and when reported positions count again.
 */
#include "shell/SeekAim.h"

#include <cstdlib>

int SeekAim::jump(int shown, int by, int duration, qint64 nowMs)
{
    if (pending() && nowMs - m_since >= kLostAfterMs)
        reset();
    // From 100, two quick jumps by 30 give 130 and then 160, though 100 is still the position
    // reported.
    const int from = pending() ? m_target : shown;
    const int target = qMax(0, from + by);
    if (duration > 0 && target >= duration)
        return -1;
    aimAt(target, nowMs);
    return target;
}

void SeekAim::aimAt(int seconds, qint64 nowMs)
{
    m_target = qMax(0, seconds);
    m_since = nowMs;
}

bool SeekAim::shows(int position, qint64 nowMs)
{
    if (!pending())
        return true;
    if (std::abs(position - m_target) <= kReachedWithin || nowMs - m_since >= kLostAfterMs) {
        reset();
        return true;
    }
    return false;
}
