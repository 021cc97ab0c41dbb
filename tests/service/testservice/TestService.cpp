// A small service for the service-control tests, run as separate processes. It appends what
// happens to it to the file named by HALVANA_TEST_SERVICE_RECORD, one line each:
//   args ["<argv0>","-i"]        every start, with its arguments (JSON)
//   run <pid> <cwd> <QTSERVICE_RUN> <umask>
//   stop | pause | resume | command <code>
//   log <priority> <ident> <line>  every line that reaches the log seam
// HALVANA_TEST_SERVICE_NAME and HALVANA_TEST_SERVICE_FLAGS choose name and flags; a command
// from 101 to 103 logs a two-line message of type code - 100.
#include "service/control/QtServiceBase.h"
#include "service/control/ServiceLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void record(const QString& line)
{
    const QString path = qEnvironmentVariable("HALVANA_TEST_SERVICE_RECORD");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

class TestService : public QtServiceBase
{
public:
    using QtServiceBase::QtServiceBase;

protected:
    void makeApplication(int& argc, char** argv) override { new QCoreApplication(argc, argv); }
    int runApplication() override { return QCoreApplication::exec(); }
    void runService() override
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        record(QStringLiteral("run %1 %2 %3 %4")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QDir::currentPath(), qEnvironmentVariable("QTSERVICE_RUN"))
                   .arg(mask, 3, 8, QLatin1Char('0')));
    }
    void stop() override { record(QStringLiteral("stop")); }
    void pause() override { record(QStringLiteral("pause")); }
    void resume() override { record(QStringLiteral("resume")); }
    void processCommand(int code) override
    {
        record(QStringLiteral("command %1").arg(code));
        if (code >= 101 && code <= 103)
            logMessage(QStringLiteral("first %s%n line\nsecond %n line"), MessageType(code - 100));
    }
};
}

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    record(QStringLiteral("args ")
           + QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact)));
    ServiceLog::setSink([](const QByteArray& ident, int priority, const QStringList& lines) {
        for (const QString& line : lines)
            record(QStringLiteral("log %1 %2 %3").arg(priority).arg(QString::fromLatin1(ident), line));
    });
    const QString name = qEnvironmentVariable("HALVANA_TEST_SERVICE_NAME", QStringLiteral("Halvana Test Service"));
    TestService service(argc, argv, name);
    service.setServiceDescription(QStringLiteral("Halvana test service"));
    service.setServiceFlags(QtServiceBase::ServiceFlags(qEnvironmentVariableIntValue("HALVANA_TEST_SERVICE_FLAGS")));
    return service.exec();
}
