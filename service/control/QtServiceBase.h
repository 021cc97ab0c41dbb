#pragma once
#include "service/control/QtServiceController.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

class QtServiceBasePrivate;

// The service side, one per process: reads the command line (install, control, help), starts
// the service detached, and runs it with a control socket. A service derives from it and
// supplies the application object and its work.
class QtServiceBase
{
public:
    enum MessageType
    {
        Success = 0,
        Error = 1,
        Warning = 2,
        Information = 3
    };
    enum ServiceFlag
    {
        Default = 0x00,
        CanBeSuspended = 0x01,
        CannotBeStopped = 0x02
    };
    Q_DECLARE_FLAGS(ServiceFlags, ServiceFlag)

    QtServiceBase(int argc, char** argv, const QString& name);
    virtual ~QtServiceBase();
    QtServiceBase(const QtServiceBase&) = delete;
    QtServiceBase& operator=(const QtServiceBase&) = delete;

    QString serviceName() const;
    QString serviceDescription() const;
    void setServiceDescription(const QString& description);
    QtServiceController::StartupType startupType() const;
    void setStartupType(QtServiceController::StartupType type);
    ServiceFlags serviceFlags() const;
    void setServiceFlags(ServiceFlags flags);

    // The command-line entry point; returns the process exit code.
    int exec();

    // Lines to the system log; only while the process runs as the service.
    void logMessage(const QString& message, MessageType type = Success, int id = 0, uint category = 0,
                    const QByteArray& data = QByteArray());

    static QtServiceBase* instance();

protected:
    virtual void runService() = 0;
    virtual void stop() { }
    virtual void pause() { }
    virtual void resume() { }
    virtual void processCommand(int code) { Q_UNUSED(code) }
    virtual void makeApplication(int& argc, char** argv) = 0;
    virtual int runApplication() = 0;

private:
    friend class QtServiceBasePrivate;
    friend class QtServiceSysPrivate;
    QtServiceBasePrivate* d_ptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtServiceBase::ServiceFlags)
