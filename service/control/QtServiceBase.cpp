/*
 * Lets one executable install itself, control a running instance of itself and be the service.
 * exec() goes by the first argument: a switch changes the settings record, sends a control request
 * or runs the program in the foreground. Without a switch the executable is launched again,
 * detached and with QTSERVICE_RUN set, and that second process takes the run branch. There run()
 * builds the argument array, the application object and the control socket in this order, queues
 * the service's work for the event loop, and takes the socket down before the application.
 */
#include "service/control/QtServiceBase.h"

#include "service/control/QtServiceBasePrivate.h"
#include "service/control/QtServiceStarter.h"
#include "service/control/QtServiceSysPrivate.h"
#include "service/control/ServiceAddress.h"
#include "service/control/ServiceLog.h"
#include "service/control/ServiceRegistry.h"
#include "service/control/ServiceRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <syslog.h>

namespace {
// Set by the constructor and null again after the destructor; the control socket finds the service
// through it and checks for null first.
QtServiceBase* gInstance = nullptr;

constexpr int MaxNameLength = 255;

const char* const HelpText =
    "\n%s -[i|u|e|t|p|r|c|v|h]\n"
    "\t-i(nstall) [account] [password]\t: Install the service, optionally using given account and password\n"
    "\t-u(ninstall)\t: Uninstall the service.\n"
    "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
    "\t-t(erminate)\t: Stop the service.\n"
    "\t-p(ause)\t: Pause the service.\n"
    "\t-r(esume)\t: Resume a paused service.\n"
    "\t-c(ommand) num\t: Send command code num to the service.\n"
    "\t-v(ersion)\t: Print version and status information.\n"
    "\t-h(elp)   \t: Show this help\n"
    "\tNo arguments\t: Start the service.\n";

// Both spellings take a single dash and must match exactly: "-i" and "-install" do, "-I" and
// "--install" do not.
bool isSwitch(const QString& arg, const char* shortForm, const char* longForm)
{
    return arg == QLatin1String(shortForm) || arg == QLatin1String(longForm);
}
}

// ---- QtServiceBasePrivate

QtServiceBasePrivate::QtServiceBasePrivate(QtServiceBase* base, const QString& name)
    : q_ptr(base)
    , controller(name)
{ }

// The form of argv0 selects the folder, which is then joined with the bare file name. With /opt as
// the current folder, "/usr/bin/svc" stays as it is, "bin/svc" gives /opt/bin/svc, and "svc" takes
// the first search path entry that holds such a file. If none does, the folder stays empty and the
// result is /opt/svc.
QString QtServiceBasePrivate::programPath(const QString& argv0, const QString& currentFolder, const QString& searchPath)
{
    if (argv0.isEmpty())
        return QString();
    QString folder;
    const int slash = argv0.lastIndexOf(QLatin1Char('/'));
    if (argv0.startsWith(QLatin1Char('/'))) {
        folder = argv0.left(slash + 1);
    } else if (slash >= 0) {
        folder = QDir(currentFolder).absoluteFilePath(argv0.left(slash));
    } else {
        for (const QString& entry : searchPath.split(QLatin1Char(':'))) {
            if (QFileInfo::exists(entry + QLatin1Char('/') + argv0)) {
                folder = entry;
                break;
            }
        }
    }
    const QDir absoluteFolder(QDir(currentFolder).absoluteFilePath(folder));
    // cleanPath() resolves the dots that argv0 brought along: "../svc" seen from /opt/bin is first
    // /opt/bin/../svc, then /opt/svc.
    return QDir::cleanPath(absoluteFolder.absoluteFilePath(QFileInfo(argv0).fileName()));
}

// Worked out anew on each call, so a relative argv[0] leads to the right file only while the
// current folder is still the one the process was started in.
QString QtServiceBasePrivate::filePath() const
{
    return programPath(args.value(0), QDir::currentPath(), qEnvironmentVariable("PATH"));
}

bool QtServiceBasePrivate::install(const QString& account, const QString& password)
{
    Q_UNUSED(account)
    Q_UNUSED(password)
    const auto settings = ServiceRegistry::open();
    settings->beginGroup(QStringLiteral("services"));
    settings->beginGroup(controller.serviceName());
    settings->setValue(QStringLiteral("path"), filePath());
    settings->setValue(QStringLiteral("description"), serviceDescription);
    settings->setValue(QStringLiteral("automaticStartup"), int(startupType));
    settings->endGroup();
    settings->endGroup();
    // The values are written out here, because status() can report a failed write only after it
    // was tried.
    settings->sync();
    if (settings->status() == QSettings::AccessError)
        std::fprintf(stderr, "Cannot install \"%s\". Cannot write to: %s. Check permissions.\n",
                     qPrintable(controller.serviceName()), qPrintable(settings->fileName()));
    return settings->status() == QSettings::NoError;
}

// True says only that a process was launched. Whether it gets its socket is decided later, in that
// process.
bool QtServiceBasePrivate::start()
{
    if (ServiceRequest::succeeds(controller.socketPath(), QStringLiteral("alive")))
        return false;
    // The child inherits this variable; without it, its exec() would launch yet another process
    // instead of running the service.
    qputenv("QTSERVICE_RUN", "1");
    // The path has to be absolute, as the child's working folder is "/" and no longer the
    // caller's.
    return QProcess::startDetached(filePath(), args.mid(1), QStringLiteral("/"));
}

// Gives -1 when there is no application object or the control socket cannot be set up, otherwise
// what runApplication() returned. After a socket failure errno still holds the cause for exec() to
// print.
int QtServiceBasePrivate::run(bool asService, const QStringList& arguments)
{
    m_argvData.clear();
    for (const QString& arg : arguments)
        m_argvData.push_back(arg.toLocal8Bit());
    m_argv.clear();
    // The pointers lead into m_argvData, so they are taken once it is complete, and it must not
    // change while the application lives.
    for (QByteArray& arg : m_argvData)
        m_argv.push_back(arg.data());
    // The closing null pointer is not counted: two arguments give three entries and an m_argc of
    // 2.
    m_argv.push_back(nullptr);
    m_argc = int(m_argvData.size());

    if (asService) {
        sysd = new QtServiceSysPrivate(serviceFlags);
        // The socket and every file the service makes: no writing for the group, nothing for others.
        ::umask(027);
    }
    // Comes before setPath(), since a listening socket needs the application's event dispatcher to
    // be told of connections.
    q_ptr->makeApplication(m_argc, m_argv.data());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        delete sysd;
        sysd = nullptr;
        return -1;
    }
    // A service nobody can reach (a path too long, or another instance listening) does not run.
    if (asService && !sysd->setPath(controller.socketPath())) {
        // The deletions below may change errno, so the cause is carried across them.
        const int error = errno;
        delete sysd;
        sysd = nullptr;
        delete app;
        errno = error;
        return -1;
    }
    QtServiceStarter starter(this);
    // The zero timer fires only when runApplication() processes events, so the work begins with
    // the control socket already listening. The starter is on the stack and outlives that loop.
    QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
    const int result = q_ptr->runApplication();
    if (sysd) {
        // The socket goes while the application still exists, and its file is removed with it.
        // From here on logMessage() writes nothing.
        sysd->close();
        delete sysd;
        sysd = nullptr;
    }
    delete app;
    return result;
}

void QtServiceBasePrivate::startService()
{
    q_ptr->runService();
}

// ---- QtServiceBase

QtServiceBase::QtServiceBase(int argc, char** argv, const QString& name)
{
    gInstance = this;
    QString serviceName = name;
    if (serviceName.length() > MaxNameLength) {
        qWarning("QtService: 'name' is longer than %d characters.", MaxNameLength);
        serviceName.truncate(MaxNameLength);
    }
    if (serviceName.contains(QLatin1Char('\\'))) {
        qWarning("QtService: 'name' contains backslashes '\\'.");
        serviceName.replace(QLatin1Char('\\'), QChar(0));
    }
    // Created only after the name has its final form, because the controller takes it here and
    // derives the record and socket path from it.
    d_ptr = new QtServiceBasePrivate(this, serviceName);
    for (int i = 0; i < argc; ++i)
        d_ptr->args.append(QString::fromLocal8Bit(argv[i]));
}

QtServiceBase::~QtServiceBase()
{
    delete d_ptr;
    gInstance = nullptr;
}

QtServiceBase* QtServiceBase::instance()
{
    return gInstance;
}

QString QtServiceBase::serviceName() const
{
    return d_ptr->controller.serviceName();
}

QString QtServiceBase::serviceDescription() const
{
    return d_ptr->serviceDescription;
}

void QtServiceBase::setServiceDescription(const QString& description)
{
    d_ptr->serviceDescription = description;
}

QtServiceController::StartupType QtServiceBase::startupType() const
{
    return d_ptr->startupType;
}

void QtServiceBase::setStartupType(QtServiceController::StartupType type)
{
    d_ptr->startupType = type;
}

QtServiceBase::ServiceFlags QtServiceBase::serviceFlags() const
{
    return d_ptr->serviceFlags;
}

void QtServiceBase::setServiceFlags(ServiceFlags flags)
{
    d_ptr->serviceFlags = flags;
    // The running socket answers by its own copy of the flags, taken in run(); without this line
    // it would keep to the old ones.
    if (d_ptr->sysd)
        d_ptr->sysd->serviceFlags = flags;
}

// Success and Information both become LOG_INFO. With -e nothing is written, as run() then creates
// no socket object.
void QtServiceBase::logMessage(const QString& message, MessageType type, int id, uint category, const QByteArray& data)
{
    Q_UNUSED(id)
    Q_UNUSED(category)
    Q_UNUSED(data)
    if (!d_ptr->sysd)
        return;
    const int priority = type == Error ? LOG_ERR : type == Warning ? LOG_WARNING : LOG_INFO;
    ServiceLog::write(d_ptr->sysd->ident(), priority, message.split(QLatin1Char('\n')));
}

// A missing first argument reads as an empty string, so a bare call and one with an unknown
// argument both pass all switches and reach the end. The code is -1 for a failed install or
// uninstall, and -4 when the launch failed or a running instance answered.
int QtServiceBase::exec()
{
    QtServiceBasePrivate& d = *d_ptr;
    const QString name = serviceName();
    const QString arg = d.args.value(1);
    QtServiceController& controller = d.controller;

    if (isSwitch(arg, "-i", "-install")) {
        // An existing record counts as success and is left untouched, so an executable that has
        // moved must be uninstalled before its new path can be registered.
        if (controller.isInstalled()) {
            std::fprintf(stderr, "The service %s is already installed\n", qPrintable(name));
            return 0;
        }
        if (!d.install(d.args.value(2), d.args.value(3))) {
            std::fprintf(stderr, "The service %s could not be installed\n", qPrintable(name));
            return -1;
        }
        std::printf("The service %s has been installed under: %s\n", qPrintable(name), qPrintable(d.filePath()));
        return 0;
    }
    if (isSwitch(arg, "-u", "-uninstall")) {
        if (!controller.isInstalled()) {
            std::fprintf(stderr, "The service %s is not installed\n", qPrintable(name));
            return 0;
        }
        if (!controller.uninstall()) {
            std::fprintf(stderr, "The service %s could not be uninstalled\n", qPrintable(name));
            return -1;
        }
        std::printf("The service %s has been uninstalled.\n", qPrintable(name));
        return 0;
    }
    if (isSwitch(arg, "-v", "-version")) {
        std::printf("The service\n\t%s\n\t%s\n\n", qPrintable(name), qPrintable(d.args.value(0)));
        std::printf("is %s", controller.isInstalled() ? "installed" : "not installed");
        std::printf(" and %s\n\n", controller.isRunning() ? "running" : "not running");
        return 0;
    }
    if (isSwitch(arg, "-e", "-exec")) {
        QStringList arguments = d.args;
        // The application does not get to see the switch: "svc -e x" is run as "svc x".
        arguments.removeAt(1);
        const int result = d.run(false, arguments);
        if (result == -1)
            qErrnoWarning(errno, "The service could not be executed.");
        return result;
    }
    if (isSwitch(arg, "-t", "-terminate")) {
        if (!controller.stop())
            qWarning("The service could not be stopped.");
        return 0;
    }
    if (isSwitch(arg, "-p", "-pause")) {
        controller.pause();
        return 0;
    }
    if (isSwitch(arg, "-r", "-resume")) {
        controller.resume();
        return 0;
    }
    if (isSwitch(arg, "-c", "-command")) {
        // A missing or non-numeric argument is sent as code 0, which is what toInt() gives for it.
        controller.sendCommand(d.args.value(2).toInt());
        return 0;
    }
    if (isSwitch(arg, "-h", "-help")) {
        std::printf(HelpText, qPrintable(d.args.value(0)));
        return 0;
    }
    // Tested after the switches, so a process that inherited the variable can still be used to
    // control the service.
    if (qEnvironmentVariableIsSet("QTSERVICE_RUN")) {
        const int result = d.run(true, d.args);
        if (result == -1)
            qErrnoWarning(errno, "The service failed to run.");
        return result;
    }
    if (!d.start()) {
        std::fprintf(stderr, "The service %s could not start\n", qPrintable(name));
        return -4;
    }
    return 0;
}
