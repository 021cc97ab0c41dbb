#pragma once
#include "kit/ShellHooks.h"
#include "shell/splashScreen.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

// A shell for splash tests: a content area whose updates the splash switches, and a record of
// the commands the splash's page hands to the window.
class SplashTestShell : public ShellHooks
{
public:
    explicit SplashTestShell(QWidget* content)
        : m_content(content)
    {
        ShellHooks::install(this);
    }
    ~SplashTestShell() override
    {
        if (ShellHooks::instance() == this)
            ShellHooks::install(nullptr);
    }

    QWidget* contentHost() const override { return m_content; }
    void externCall(const QString& command) override { commands.append(command); }

    QStringList commands;

private:
    QWidget* m_content;
};

namespace SplashTest {
// The splash was last shown this many seconds ago (in memory; the store keeps its own value).
inline void lastShownSecsAgo(const QDateTime& now, int secs)
{
    gLastSplashTime = now.addSecs(-secs);
}
}
