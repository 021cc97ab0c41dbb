#pragma once
#include <QString>

#include <memory>

class QSettings;

// The per-user record of installed services: the INI settings of the organisation
// "QtSoftware" (group "services", a subgroup per service) in a folder of the user's.
class ServiceRegistry
{
public:
    // $XDG_CONFIG_HOME/halvana-recorder unless a test chose another folder.
    static QString folder();
    static void setFolder(const QString& folder);
    // Points the system-scope INI path at the folder, then opens the settings.
    static std::unique_ptr<QSettings> open();
};
