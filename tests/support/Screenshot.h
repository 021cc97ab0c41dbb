#pragma once
#include <QString>

class QWidget;

// Screenshots for tests on an X server, saved as PNG under <build>/screenshots and named by
// the running test function, its data tag and the given name. Each returns the file's path,
// or an empty string (with the reason in *error) when nothing could be saved.
namespace Screenshot {
QString folder();
QString pathFor(const QString& name);
// In-process: one window (its top-level) or the whole screen, through QScreen::grabWindow.
QString ofWindow(QWidget* widget, const QString& name = QString(), QString* error = nullptr);
QString ofScreen(const QString& name = QString(), QString* error = nullptr);
// The whole X screen as another client sees it (`xwd -root`, converted by ffmpeg): for
// programs that run in another process.
QString ofXScreen(const QString& name = QString(), QString* error = nullptr);
}
