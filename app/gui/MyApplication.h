#pragma once
#include <QApplication>
#include <QIcon>
#include <QString>

class QUrl;

// The window process's application object. A URL of the program's scheme that the desktop
// delivers as a file-open event becomes a command for the main window.
class MyApplication : public QApplication
{
    Q_OBJECT
public:
    MyApplication(int& argc, char** argv);

    // Before the application object: top-level windows get raster surfaces only, so no OpenGL
    // driver is loaded for them (on X, Mesa's software driver with LLVM is some 40 MiB). Nothing
    // in the window draws with OpenGL; the splash's web view draws in software (its module).
    static void useRasterWindows();

    // The command text of a file-open URL: the text that failed to parse, after "dazivid:\".
    static QString commandFromFileOpen(const QUrl& url);

    // The application icon in its six sizes, smallest first.
    static QIcon applicationIcon();
    // Makes the icon every window's and names the desktop entry (Resources/desktop) as the
    // application's, which is where Wayland desktops find the icon.
    static void installIcon(const QIcon& icon);
    // The desktop entry's name without ".desktop".
    static QString desktopFileName();

signals:
    void externCall(const QString& command);

protected:
    bool event(QEvent* event) override;
};
