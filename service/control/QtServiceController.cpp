/*
 * Works on a service from outside, through two channels that both derive from its name. The
 * settings record tells whether and where it is installed, and the control socket tells whether it
 * runs and carries commands to it. No state is cached between calls, so each answer holds only for
 * the moment it was given. Starting needs the record, since the executable's path comes from
 * there; stopping, pausing and sending commands need only the socket.
 */
#include "service/control/QtServiceController.h"

#include "service/control/QtUnixSocket.h"
#include "service/control/ServiceAddress.h"
#include "service/control/ServiceRegistry.h"
#include "service/control/ServiceRequest.h"

#include <QProcess>
#include <QSettings>

#include <cstdio>

namespace {
// An installer that hangs must not hold the caller for good.
constexpr int InstallTimeoutMs = 60000;

// Names the same place that the nested groups of an install write to: "demo" and "path" give
// "services/demo/path".
QString recordKey(const QString& name, const char* key)
{
    return QStringLiteral("services/") + name + QLatin1Char('/') + QLatin1String(key);
}
}

struct QtServiceController::Private
{
    QString serviceName;
};

QtServiceController::QtServiceController(const QString& name)
    : d(new Private{name})
{ }

// Defined here because unique_ptr can delete Private only where the struct is complete.
QtServiceController::~QtServiceController() = default;

QString QtServiceController::serviceName() const
{
    return d->serviceName;
}

QString QtServiceController::socketPath() const
{
    return ServiceAddress::socketPath(d->serviceName);
}

// Each service is one child group under "services". The match is case-sensitive, so "Demo" does
// not count as "demo".
bool QtServiceController::isInstalled() const
{
    const auto settings = ServiceRegistry::open();
    settings->beginGroup(QStringLiteral("services"));
    return settings->childGroups().contains(d->serviceName, Qt::CaseSensitive);
}

// A connection is proof enough and no command is sent, so this does not show that the service is
// answering requests.
bool QtServiceController::isRunning() const
{
    QtUnixSocket socket;
    return socket.connectTo(socketPath(), ServiceRequest::TimeoutMs);
}

QString QtServiceController::serviceDescription() const
{
    return ServiceRegistry::open()->value(recordKey(d->serviceName, "description")).toString();
}

QtServiceController::StartupType QtServiceController::startupType() const
{
    return StartupType(ServiceRegistry::open()->value(recordKey(d->serviceName, "startupType"), 0).toInt());
}

QString QtServiceController::serviceFilePath() const
{
    return ServiceRegistry::open()->value(recordKey(d->serviceName, "path")).toString();
}

bool QtServiceController::install(const QString& serviceFilePath, const QString& account, const QString& password)
{
    Q_UNUSED(account)
    Q_UNUSED(password)
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    // The path is one program name: blanks and shell characters in it stay part of the name.
    installer.start(serviceFilePath, {QStringLiteral("-i")});
    // Also false when the program could not be started at all. After a timeout the process is
    // killed and given up to 5 seconds to end, so the call can take about 65 seconds.
    if (!installer.waitForFinished(InstallTimeoutMs)) {
        installer.kill();
        installer.waitForFinished(5000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // program built on QtServiceBase::exec() also returns 0 when it was installed before.
    return installer.exitStatus() == QProcess::NormalExit && installer.exitCode() == 0;
}

// Removes the whole record but does not stop a running service, which can still be reached through
// its socket.
bool QtServiceController::uninstall()
{
    const auto settings = ServiceRegistry::open();
    settings->beginGroup(QStringLiteral("services"));
    settings->remove(d->serviceName);
    settings->endGroup();
    settings->sync();
    if (settings->status() == QSettings::AccessError)
        std::fprintf(stderr, "Cannot uninstall \"%s\". Cannot write to: %s. Check permissions.\n",
                     qPrintable(d->serviceName), qPrintable(settings->fileName()));
    return settings->status() == QSettings::NoError;
}

bool QtServiceController::uninstallAsAdmin(const QString& path)
{
    Q_UNUSED(path)
    return uninstall();
}

// True means that the process was launched, not that the service is up yet. A first argument that
// is one of the command-line switches would make exec() carry out that switch instead of starting
// the service.
bool QtServiceController::start(const QStringList& arguments)
{
    if (!isInstalled() || isRunning())
        return false;
    return QProcess::startDetached(serviceFilePath(), arguments);
}

bool QtServiceController::start()
{
    return start(QStringList());
}

bool QtServiceController::startAsAdmin(const QString& unused)
{
    Q_UNUSED(unused)
    return start();
}

// A service flagged CannotBeStopped answers "false" and goes on running.
bool QtServiceController::stop()
{
    return ServiceRequest::succeeds(socketPath(), QStringLiteral("terminate"));
}

bool QtServiceController::stopAsAdmin(const QString& unused)
{
    Q_UNUSED(unused)
    return stop();
}

bool QtServiceController::pause()
{
    return ServiceRequest::succeeds(socketPath(), QStringLiteral("pause"));
}

bool QtServiceController::resume()
{
    return ServiceRequest::succeeds(socketPath(), QStringLiteral("resume"));
}

// Code 7 travels as "num:7", and the service hands the number to processCommand().
bool QtServiceController::sendCommand(int code)
{
    return ServiceRequest::succeeds(socketPath(), QStringLiteral("num:") + QString::number(code));
}
