#pragma once
#include <QtGlobal>

// Where the player bar's seeks aim until the position heard gets there. A seek is heard a moment
// after the click, and until then the positions reported are the old ones: a second ">>" in that
// time counts from the first one's target, not from what was heard. A target that is not heard
// within kLostAfterMs is taken as lost (the player refused it): the bar follows what is heard again.
class SeekAim
{
public:
    static constexpr qint64 kLostAfterMs = 3000;
    // Positions come in whole seconds, and a seek lands within one.
    static constexpr int kReachedWithin = 1;

    // The target of a jump by `by` seconds from the target still pending, else from `shown`: not
    // before the start, and -1 (no seek) at or past the end of a file (`duration` > 0); a stream
    // (no duration) gets the plain sum, which its player ignores.
    int jump(int shown, int by, int duration, qint64 nowMs);
    // A seek to `seconds` asked for elsewhere (the slider) is the new target.
    void aimAt(int seconds, qint64 nowMs);
    // A position heard at nowMs: whether the bar shows it (no target pending, or it was reached or
    // lost, which ends it); false while the target is still ahead of what is heard.
    bool shows(int position, qint64 nowMs);
    void reset() { m_target = -1; }
    bool pending() const { return m_target >= 0; }
    int target() const { return m_target; }

private:
    int m_target = -1;
    qint64 m_since = 0;
};
