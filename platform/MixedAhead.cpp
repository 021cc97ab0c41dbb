/*
 * Keeps the latencies answered while playing and gives the highest within a sliding window.
 */
#include "platform/MixedAhead.h"

#include <algorithm>

void MixedAhead::note(uint64_t nowUsec, uint64_t aheadUsec, bool playing)
{
    m_latest = aheadUsec;
    if (!playing)
        return;
    while (!m_playing.empty() && m_playing.front().first + kWindowUsec <= nowUsec)
        m_playing.pop_front();
    m_playing.emplace_back(nowUsec, aheadUsec);
}

uint64_t MixedAhead::usec(uint64_t nowUsec) const
{
    uint64_t most = 0;
    bool any = false;
    for (const auto& answer : m_playing) {
        // Tested again here, since time has passed since note() last dropped old answers; one
        // exactly kWindowUsec old is out.
        if (answer.first + kWindowUsec <= nowUsec)
            continue;
        most = std::max(most, answer.second);
        any = true;
    }
    return any ? most : m_latest;
}
