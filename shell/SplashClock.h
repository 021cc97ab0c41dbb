#pragma once
#include <QSet>
#include <QString>
#include <QUrl>

// The start splash's display time: a second counter, the display length the page may change
// through its title, and the progress in percent. Widget-free, so its rules are tested alone.
class SplashClock
{
public:
    // What the splash does after a step: close after closeInMs (-1: stay), open openUrl (if valid).
    struct Step
    {
        int closeInMs = -1;
        QUrl openUrl;
    };

    static constexpr int initialSeconds = 50;
    // The page decides the length, within these bounds: it cannot hold playback back for long.
    static constexpr int minSeconds = 1;
    static constexpr int maxSeconds = 120;
    static constexpr int minUrlChars = 6;

    // One second shown; past 100 % the splash closes half a second later.
    Step tick();
    // The page's title "a|b|c": c = 1 closes in a second, 0 in 100 ms, a number n keeps the
    // splash n more seconds (unless already shortened to ten or less), another text of six or
    // more characters is a web address for the browser (each one once).
    Step title(const QString& text);

    int elapsed() const { return m_elapsed; }
    int displaySeconds() const { return m_display; }
    int progress() const { return m_progress; }

private:
    int m_elapsed = 0;
    int m_display = initialSeconds;
    int m_progress = 0;
    QSet<QString> m_opened;
};
