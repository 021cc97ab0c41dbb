#include "app/gui/MyApplication.h"

#include "app/Globals.h"
#include "ui/PlayerMain.h"

#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QUrl>

MyApplication::MyApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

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

void MyApplication::loadFonts()
{
    auto family = [](const char* path) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        return QFontDatabase::applicationFontFamilies(id).value(0);
    };
    normalFont = family(":/Images/fonts/rotsan.ttf");
    boldFont = family(":/Images/fonts/rotsanb.ttf");
    listeFont = family(":/Images/fonts/verdana.ttf");
}

QIcon MyApplication::applicationIcon()
{
    QIcon icon(QStringLiteral(":/Images/appIcon/halvana/512.png"));
    for (int size : {256, 128, 48, 32, 16})
        icon.addFile(QStringLiteral(":/Images/appIcon/halvana/%1.png").arg(size), QSize(), QIcon::Normal, QIcon::Off);
    return icon;
}
