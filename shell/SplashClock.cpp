/*
 * Counts the splash's seconds and turns ticks and page titles into steps for the caller to carry
 * out; nothing is closed or opened here.
 */
#include "shell/SplashClock.h"

#include <QStringList>

SplashClock::Step SplashClock::tick()
{
    ++m_elapsed;
    // Whole percent: at 50 seconds the count 50 gives 100 and stays, 51 gives 102 and closes.
    m_progress = m_elapsed * 100 / m_display;
    Step step;
    if (m_progress > 100)
        step.closeInMs = 500;
    return step;
}

SplashClock::Step SplashClock::title(const QString& text)
{
    // Every new title counts as a second shown.
    ++m_elapsed;
    Step step;
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return step;
    const QString& c = parts.at(2);
    bool isNumber = false;
    const int n = c.toInt(&isNumber);
    if (isNumber) {
        if (n == 1)
            step.closeInMs = 1000;
        else if (n == 0)
            step.closeInMs = 100;
        // Counted from now: "20" after 7 seconds gives 27. A length of 1 to 10 is final.
        if (m_display == 0 || m_display > 10)
            m_display = qBound(minSeconds, n + m_elapsed, maxSeconds);
        return step;
    }
    if (c.size() < minUrlChars)
        return step;
    const QUrl url(c);
    const QString scheme = url.scheme().toLower();
    const bool web =
        url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (web && !m_opened.contains(c)) {
        m_opened.insert(c);
        step.openUrl = url;
    }
    return step;
}
