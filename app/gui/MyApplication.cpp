#include "app/gui/MyApplication.h"

#include "shell/PlayerMain.h"

#include <QFileOpenEvent>
#include <QUrl>

MyApplication::MyApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

void MyApplication::useRasterWindows()
{
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

QString MyApplication::commandFromFileOpen(const QUrl& url)
{
    static const QString start = QStringLiteral("source was \"");
    static const QString end = QStringLiteral("\"; scheme");
    const QString error = url.errorString();
    // A missing start marker leaves the text from position 11 on (-1 plus the marker's 12).
    QString rest = error.mid(error.indexOf(start) + start.size());
    const int stop = rest.indexOf(end);
    if (stop >= 0)
        rest = rest.left(stop);
    return QStringLiteral("dazivid:\\") + rest;
}

bool MyApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString command = commandFromFileOpen(static_cast<QFileOpenEvent*>(event)->url());
        emit externCall(command);
        PlayerMain::instance()->performExternCall(command);
    }
    return QApplication::event(event);
}

QIcon MyApplication::applicationIcon()
{
    // Smallest first: X11's _NET_WM_ICON lists the images in this order, and a reader that takes
    // only the start of the property (xprop reads 250 kB, about 1.4 MB in all) then still gets
    // whole images instead of a cut 512 px one.
    QIcon icon;
    for (int size : {16, 32, 48, 128, 256, 512})
        icon.addFile(QStringLiteral(":/Images/appIcon/halvana/%1.png").arg(size), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}

void MyApplication::installIcon(const QIcon& icon)
{
    // Every window without an icon of its own (main window, mini player, dialogs) takes this one.
    QApplication::setWindowIcon(icon);
    // Wayland has no window icons: the compositor finds the desktop entry, and its icon, by this
    // name (the app id); on X11 the entry's StartupWMClass names the window class.
    QGuiApplication::setDesktopFileName(desktopFileName());
}

QString MyApplication::desktopFileName()
{
    return QStringLiteral("halvana-recorder");
}
