// Entry point: with the argument "daemon" the process is the headless recorder,
// otherwise the window application.
#include "app/PlayerDaemonBase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>

#include <cstring>

static bool hasDaemonArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "daemon") == 0)
            return true;
    return false;
}

int main(int argc, char** argv)
{
    if (hasDaemonArgument(argc, argv)) {
        QCoreApplication app(argc, argv);
        PlayerDaemonBase::AddToLog(QStringLiteral("kalvoro.exe as daemon started - %1").arg(QCoreApplication::applicationPid()));
        const int rc = app.exec();
        PlayerDaemonBase::AddToLog(QStringLiteral("kalvoro.exe as daemon terminated - %1").arg(QCoreApplication::applicationPid()));
        return rc;
    }
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Halvana"));
    window.setWindowTitle(QStringLiteral("Halvana"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
