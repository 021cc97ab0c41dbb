#pragma once
#include "service/control/QtServiceBase.h"
#include "service/control/QtServiceController.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

class QtServiceSysPrivate;

// What QtServiceBase keeps, and the steps of its command line.
class QtServiceBasePrivate
{
public:
    QtServiceBasePrivate(QtServiceBase* base, const QString& name);

    // The executable of this process, found from argv[0] (absolute, relative to the current
    // folder, or along PATH); empty without arguments.
    QString filePath() const;
    static QString programPath(const QString& argv0, const QString& currentFolder, const QString& searchPath);

    bool install(const QString& account, const QString& password);
    // Starts the service detached (QTSERVICE_RUN set, working folder "/"); false when it runs already.
    bool start();
    // Runs the application; as the service with the control socket and umask 027.
    int run(bool asService, const QStringList& arguments);
    void startService();

    QtServiceBase* q_ptr;
    QString serviceDescription;
    QtServiceController::StartupType startupType = QtServiceController::ManualStartup;
    QtServiceBase::ServiceFlags serviceFlags = QtServiceBase::Default;
    QStringList args;
    QtServiceController controller;
    QtServiceSysPrivate* sysd = nullptr;

private:
    // argv for the application object, which keeps references to both for its life.
    std::vector<QByteArray> m_argvData;
    std::vector<char*> m_argv;
    int m_argc = 0;
};
