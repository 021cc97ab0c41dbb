#pragma once
// Needs the window library: only the window tests include it.
#include "shell/PlayerMain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace StartedWindow {
// A main window on the store as it is, 1120x700, shown, its start done and the active window: what a
// keyboard test starts from. A failure is the calling test's.
inline void open(std::unique_ptr<PlayerMain>& window)
{
    window = std::make_unique<PlayerMain>();
    window->setUsageUploadAtStart(false);
    window->resize(1120, 700);
    window->show();
    QSignalSpy started(window.get(), &PlayerMain::startupDone);
    QVERIFY(started.wait(10000));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}
} // namespace StartedWindow
