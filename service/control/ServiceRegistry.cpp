/*
 * Opens the service settings as a system-scope INI file whose folder is redirected to the chosen
 * one, or to the user's configuration folder when none is chosen.
 */
#include "service/control/ServiceRegistry.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
QString& chosenFolder()
{
    static QString folder;
    return folder;
}
}

QString ServiceRegistry::folder()
{
    if (!chosenFolder().isEmpty())
        return chosenFolder();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/halvana-recorder");
}

void ServiceRegistry::setFolder(const QString& folder)
{
    chosenFolder() = folder;
}

std::unique_ptr<QSettings> ServiceRegistry::open()
{
    // Registration is the user's own: never a system folder, never root's.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder());
    // Built after setPath, because a QSettings object keeps the path in force when it was made.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("QtSoftware"));
}
