#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// Controls a service of this user from any process: registration, start, commands, state.
// Every call opens and closes its own socket or settings; failures read as false. A call
// waits at most ServiceRequest::TimeoutMs for the service.
class QtServiceController : public QObject
{
    Q_OBJECT
public:
    enum StartupType
    {
        AutoStartup = 0,
        ManualStartup = 1
    };

    explicit QtServiceController(const QString& name);
    ~QtServiceController() override;

    bool isInstalled() const;
    bool isRunning() const;

    QString serviceName() const;
    QString serviceDescription() const;
    StartupType startupType() const;
    QString serviceFilePath() const;
    // The socket this service listens on while it runs.
    QString socketPath() const;

    // Runs the executable with the one argument "-i" (no shell) and waits for it; true on exit code 0.
    // Account and password are neither passed on nor kept.
    static bool install(const QString& serviceFilePath, const QString& account = QString(),
                        const QString& password = QString());
    bool uninstall();
    // Registration is per user, so this is uninstall(); the path is not used.
    bool uninstallAsAdmin(const QString& path);

    bool start(const QStringList& arguments);
    bool start();
    bool startAsAdmin(const QString& unused);
    bool stop();
    bool stopAsAdmin(const QString& unused);
    bool pause();
    bool resume();
    bool sendCommand(int code);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
