// The service framework as separate processes of the small test service: its switches, the
// detached start, the control protocol, the log lines, a name too long for a socket, a command
// from another user, and an install through a path with shell characters in it.
#include "base/Places.h"
#include "service/control/QtServiceController.h"
#include "service/control/QtUnixSocket.h"
#include "service/control/ServiceAddress.h"
#include "service/control/ServiceRegistry.h"
#include "service/control/ServiceRequest.h"
#include "support/OtherUser.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {
// This path is both what the tests launch and the text they expect back in output, in the "args"
// lines and in the registration, so it has to be written exactly as the service reports itself.
const QString kProgram = QStringLiteral(HALVANA_TEST_SERVICE);

// A process id that is gone (or left only as a zombie nobody reaped).
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The program name in the second field stands in parentheses and may itself hold blanks or a
    // ")", so the state letter is looked for after the last one. In "12 (a) b) Z 1" the offset of
    // 2 steps over ") " and lands on "Z".
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

// switches() compares the whole standard output with this text, so every tab, blank and line end
// counts, and a change to the service's help has to be repeated here.
QString helpText(const QString& program)
{
    return QStringLiteral(
               "\n%1 -[i|u|e|t|p|r|c|v|h]\n"
               "\t-i(nstall) [account] [password]\t: Install the service, optionally using given account and password\n"
               "\t-u(ninstall)\t: Uninstall the service.\n"
               "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
               "\t-t(erminate)\t: Stop the service.\n"
               "\t-p(ause)\t: Pause the service.\n"
               "\t-r(esume)\t: Resume a paused service.\n"
               "\t-c(ommand) num\t: Send command code num to the service.\n"
               "\t-v(ersion)\t: Print version and status information.\n"
               "\t-h(elp)   \t: Show this help\n"
               "\tNo arguments\t: Start the service.\n")
        .arg(program);
}

// One service name and its record file; the processes it starts end with it at the latest.
class Service
{
public:
    explicit Service(const QString& name, int flags = 0)
        : m_name(name)
        , m_record(m_dir.path() + QStringLiteral("/record"))
    {
        m_env = QProcessEnvironment::systemEnvironment();
        // An inherited QTSERVICE_RUN would turn a plain start into the service run itself.
        // startRunning() puts it in for its own child only, and foregroundRun() expects to find it
        // unset.
        m_env.remove(QStringLiteral("QTSERVICE_RUN"));
        m_env.insert(QStringLiteral("HALVANA_TEST_SERVICE_NAME"), name);
        m_env.insert(QStringLiteral("HALVANA_TEST_SERVICE_FLAGS"), QString::number(flags));
        m_env.insert(QStringLiteral("HALVANA_TEST_SERVICE_RECORD"), m_record);
    }
    ~Service()
    {
        // After a failed check the foreground child may still be alive. It is ended and waited for
        // first, so that it writes no more to the record read below.
        if (m_running.state() != QProcess::NotRunning) {
            m_running.kill();
            m_running.waitForFinished(5000);
        }
        // Detached runs are no children of the test: end those a failed check left behind.
        for (const QString& line : record()) {
            // For "run 4711 / 1 027" field 1 gives 4711. Other lines, and a field that is no
            // number, give 0.
            const qint64 pid =
                line.startsWith(QLatin1String("run ")) ? line.section(QLatin1Char(' '), 1, 1).toLongLong() : 0;
            // The test for a positive id matters: kill() with 0 would signal the test's own
            // process group, and with -1 every process it may signal.
            if (pid > 0 && !processGone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        // A killed process cannot remove its socket file, and neither that file nor the
        // registration lies in m_dir. Both would otherwise meet the next data row, which uses the
        // same service name.
        QFile::remove(socketPath());
        QtServiceController(m_name).uninstall();
    }

    QString name() const { return m_name; }
    QString socketPath() const { return ServiceAddress::socketPath(m_name); }
    // The reference lets a test change or replace the whole environment. run() and startRunning()
    // copy it when they start a process, so changes have to come before that call.
    QProcessEnvironment& environment() { return m_env; }
    // While it lives, the test process has the service's environment, for what it starts itself
    // (the controller's install and start).
    struct Borrowed
    {
        explicit Borrowed(const Service& service)
        {
            // Only the three test variables are lent out. QTSERVICE_RUN is not among them, and
            // other changes made to m_env do not reach what the controller starts.
            for (const char* key :
                 {"HALVANA_TEST_SERVICE_NAME", "HALVANA_TEST_SERVICE_FLAGS", "HALVANA_TEST_SERVICE_RECORD"})
                qputenv(key, service.m_env.value(QLatin1String(key)).toLocal8Bit());
        }
        ~Borrowed()
        {
            // The variables are unset, not put back to earlier values, so two of these objects
            // must not overlap: the first to go would take the environment away from the other.
            for (const char* key :
                 {"HALVANA_TEST_SERVICE_NAME", "HALVANA_TEST_SERVICE_FLAGS", "HALVANA_TEST_SERVICE_RECORD"})
                qunsetenv(key);
        }
    };

    // The member that record() reads and the variable that tells the service where to write have
    // to change together, and before the service is started. Otherwise the test would watch a file
    // nobody writes to.
    void useRecord(const QString& path)
    {
        m_record = path;
        m_env.insert(QStringLiteral("HALVANA_TEST_SERVICE_RECORD"), path);
    }

    // The record's lines (without the "args" lines of every start unless asked for).
    QStringList record(bool withArgs = false) const
    {
        // The file is opened afresh on each call, so a polling caller sees lines added meanwhile.
        // A file that is not there yet gives an empty list, which the waiting loops take as "not
        // started so far".
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (withArgs || !line.startsWith(QLatin1String("args ")))
                lines << line;
        }
        return lines;
    }
    // The "run" line's fields: pid, working folder, QTSERVICE_RUN, umask.
    QStringList runLine() const
    {
        // The first "run" line wins, so after a second start this still describes the first one.
        // Empty fields are kept by the split: without QTSERVICE_RUN the third field is empty and
        // the umask stays at index 3. A blank in the working folder would shift the fields.
        for (const QString& line : record()) {
            if (line.startsWith(QLatin1String("run ")))
                return line.split(QLatin1Char(' ')).mid(1);
        }
        return {};
    }

    struct Result
    {
        // Lies outside the -128 to 127 that run() can read from an exit code, so a program that
        // had to be killed after the time limit is never mistaken for one that ended by itself.
        int code = -999;
        QString out;
        QString err;
    };
    // Runs the program with the arguments to its end.
    Result run(const QStringList& args, const QString& program = kProgram)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        Result r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // The cast restores the sign that the eight-bit exit status lost: 252 becomes 252 - 256 =
        // -4, while 0 to 127 stay as they are.
        r.code = qint8(p.exitCode()); // exit(-4) reads 252
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // The service in the foreground of a child process, as the detached start runs it.
    bool startRunning(const QString& program = kProgram, const QString& launcher = QString(),
                      const QStringList& launcherArgs = QStringList())
    {
        // A copy is extended, so a later run() on the same object still starts the program without
        // QTSERVICE_RUN, as a user at a command line would.
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
        m_running.setProcessEnvironment(env);
        // The child's output goes straight to the test's own output, so it shows up beside a
        // failed check and need not be read here.
        m_running.setProcessChannelMode(QProcess::ForwardedChannels);
        // With a launcher the program parameter is not used: launcherArgs must name the program
        // already, and m_running is then the launcher's process.
        if (launcher.isEmpty())
            m_running.start(program, QStringList());
        else
            m_running.start(launcher, launcherArgs);
        if (!m_running.waitForStarted(10000))
            return false;
        // waitForStarted() only tells that the process was launched. The "run" line in the record
        // is the sign that the service code itself was reached, and callers rely on it being the
        // first line when they skip it with mid(1).
        return QTest::qWaitFor([this] { return !runLine().isEmpty(); }, 15000);
    }
    QProcess& running() { return m_running; }

    // Writes the one key by hand instead of running "-i", so the service counts as installed
    // without another process being started and without further keys.
    void install(const QString& program = kProgram)
    {
        const auto settings = ServiceRegistry::open();
        settings->setValue(QStringLiteral("services/") + m_name + QStringLiteral("/path"), program);
    }

private:
    // Has to stay declared ahead of m_record: members are initialised in the order of declaration,
    // and the constructor builds m_record from this folder's path.
    QTemporaryDir m_dir;
    QString m_name;
    QString m_record;
    QProcessEnvironment m_env;
    QProcess m_running;
};

// A one-shot command line on a fresh connection; the reply, "" when there was none.
QByteArray exchange(const QString& path, const QByteArray& bytes, int replyBytes)
{
    QtUnixSocket socket;
    if (!socket.connectTo(path))
        return QByteArray();
    socket.write(bytes);
    socket.flush();
    QByteArray reply;
    // A reply may arrive in pieces, so they are gathered until the expected number of bytes is
    // there. If nothing comes for TimeoutMs the loop gives up and what has arrived so far is
    // returned, so a short reply fails the caller's comparison rather than hanging it.
    while (reply.size() < replyBytes && socket.waitForReadyRead(ServiceRequest::TimeoutMs))
        reply += socket.readAll();
    return reply;
}
}

// Each test has a service name of its own, because the name decides both the socket path and the
// registration group. Data rows of one test share the name and rely on ~Service to clear up
// between them.
class tst_serviceprocess : public QObject
{
    Q_OBJECT

private slots:
    void switches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<int>("runningFlags"); // -1: not running
        // The expected code is 0 in every row, also where the switch achieves nothing, such as
        // "-u" for a service that is not installed. Such failures show in the text on standard
        // error, not in the exit code.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");      // %1: name, %2: program
        QTest::addColumn<QString>("err");      // a part of standard error
        QTest::addColumn<QString>("recorded"); // what the running service did
        QTest::addColumn<bool>("installedAfter");

        const QString notRunning = "The service\n\t%1\n\t%2\n\nis not installed and not running\n\n";
        // The word "help" in the out column is a key, not the expected text: switches() puts
        // helpText() in its place.
        QTest::newRow("-h") << QStringList{"-h"} << false << -1 << 0 << "help"
                            << ""
                            << "" << false;
        // Run with the service installed, to show that asking for help leaves the registration
        // alone.
        QTest::newRow("-help") << QStringList{"-help"} << true << -1 << 0 << "help"
                               << ""
                               << "" << true;
        QTest::newRow("-i") << QStringList{"-i"} << false << -1 << 0 << "The service %1 has been installed under: %2\n"
                            << ""
                            << "" << true;
        QTest::newRow("-install, account and password") << QStringList{"-install", "acct", "pw"} << false << -1 << 0
                                                        << "The service %1 has been installed under: %2\n"
                                                        << ""
                                                        << "" << true;
        QTest::newRow("-i installed already") << QStringList{"-i"} << true << -1 << 0 << ""
                                              << "The service %1 is already installed\n"
                                              << "" << true;
        QTest::newRow("-u") << QStringList{"-u"} << true << -1 << 0 << "The service %1 has been uninstalled.\n"
                            << ""
                            << "" << false;
        QTest::newRow("-u not installed") << QStringList{"-uninstall"} << false << -1 << 0 << ""
                                          << "The service %1 is not installed\n"
                                          << "" << false;
        QTest::newRow("-v neither") << QStringList{"-v"} << false << -1 << 0 << notRunning << ""
                                    << "" << false;
        QTest::newRow("-version both") << QStringList{"-version"} << true << 0 << 0
                                       << "The service\n\t%1\n\t%2\n\nis installed and running\n\n"
                                       << ""
                                       << "" << true;
        // A missing number is not an error: the service receives command 0, just as it does for
        // "num:x" in the protocol test.
        QTest::newRow("-c without a number") << QStringList{"-c"} << false << 0 << 0 << ""
                                             << ""
                                             << "command 0" << false;
        QTest::newRow("-command 7") << QStringList{"-command", "7"} << false << 0 << 0 << ""
                                    << ""
                                    << "command 7" << false;
        QTest::newRow("-t") << QStringList{"-t"} << false << 0 << 0 << ""
                            << ""
                            << "stop" << false;
        QTest::newRow("-t not running") << QStringList{"-terminate"} << false << -1 << 0 << ""
                                        << "The service could not be stopped."
                                        << "" << false;
        // Pausing and resuming need flags 1. With flags 0 or 2 the service answers "false" and
        // records nothing, as protocol_data() spells out.
        QTest::newRow("-p") << QStringList{"-p"} << false << 1 << 0 << ""
                            << ""
                            << "pause" << false;
        QTest::newRow("-r") << QStringList{"-resume"} << false << 1 << 0 << ""
                            << ""
                            << "resume" << false;
    }
    void switches()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, installed);
        QFETCH(int, runningFlags);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, recorded);
        QFETCH(bool, installedAfter);

        // The -1 that stands for "not running" is no flag value, so it becomes 0 here. The program
        // started by run() below gets the same flags from the environment.
        Service service(QStringLiteral("Switch Service"), qMax(0, runningFlags));
        QtServiceController controller(service.name());
        if (installed)
            service.install();
        if (runningFlags >= 0)
            QVERIFY(service.startRunning());

        const Service::Result r = service.run(args);
        QCOMPARE(r.code, code);
        // replace() is used rather than arg() because many rows hold no placeholder, or only %1,
        // and arg() warns when there is nothing to fill in.
        auto filled = [&](QString text) {
            return text.replace(QLatin1String("%1"), service.name()).replace(QLatin1String("%2"), kProgram);
        };
        QCOMPARE(r.out, out == QLatin1String("help") ? helpText(kProgram) : filled(out));
        QVERIFY2(r.err.contains(filled(err)), qPrintable(r.err));
        QCOMPARE(controller.isInstalled(), installedAfter);
        // mid(1) leaves out the "run" line, and comparing the whole rest shows that the switch
        // caused this one action and no other. The record is read once without waiting, so the
        // service must have written its line before the sending program ends.
        if (!recorded.isEmpty())
            QCOMPARE(service.record().mid(1), QStringList{recorded});
        if (recorded == QLatin1String("stop")) {
            // The switch may return before the service is gone, so its exit is awaited first; only
            // then must the socket file have disappeared.
            QVERIFY(service.running().waitForFinished(15000));
            QVERIFY(!QFile::exists(service.socketPath()));
        }
    }

    // What "-i" writes for the service, and what the controller reads of it.
    void installRecord()
    {
        Service service(QStringLiteral("Record Service"));
        QCOMPARE(service.run({"-i", "acct", "secret"}).code, 0);
        const auto settings = ServiceRegistry::open();
        settings->beginGroup(QStringLiteral("services/Record Service"));
        // Comparing the complete key list, not single keys, shows that no extra entry was made for
        // the account or the password.
        QCOMPARE(settings->childKeys(), (QStringList{"automaticStartup", "description", "path"}));
        QCOMPARE(settings->value("path").toString(), kProgram);
        QCOMPARE(settings->value("description").toString(), QStringLiteral("Halvana test service"));
        QCOMPARE(settings->value("automaticStartup").toInt(), int(QtServiceController::ManualStartup));
        // The raw file is searched as well, because the key list covers only this service's group
        // and the password could stand elsewhere in the file.
        QFile file(settings->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
        QtServiceController controller(service.name());
        QCOMPARE(controller.serviceFilePath(), kProgram);
        QCOMPARE(controller.serviceDescription(), QStringLiteral("Halvana test service"));
    }

    // Started without a switch, the service runs detached in "/" with QTSERVICE_RUN, behind a
    // socket named after it that only its user may use; a second start fails with -4; "terminate"
    // stops it and takes its socket with it. The controller starts it the same way.
    void detachedStart()
    {
        // The name mixes capitals, blanks, a digit and a "!" so that the socket path below shows
        // the encoding: only lower-cased letters and digits are left, giving "mysvc2".
        Service service(QStringLiteral("My Svc 2!"));
        QtServiceController controller(service.name());
        QCOMPARE(service.socketPath(),
                 Places::runtimeFolder() + QStringLiteral("/mysvc2.") + ServiceAddress::loginName());
        QVERIFY(!controller.start()); // not installed

        // The started program returns 0 while the service goes on in another process. Its id is
        // therefore known only from the record, and its end has to be polled with processGone().
        QCOMPARE(service.run({}).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!service.runLine().isEmpty(), 15000);
        const QStringList run = service.runLine();
        QCOMPARE(run.mid(1), (QStringList{"/", "1", "027"}));
        const qint64 pid = run.at(0).toLongLong();
        // The "run" line does not prove that the socket exists already, so this is waited for
        // separately before the file is examined.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(service.socketPath()), 10000);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(service.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        // The mask 027 covers write for the group and everything for others. A mode of 0750 gives
        // 0 and passes, 0770 leaves 020 and 0755 leaves 05.
        QCOMPARE(int(st.st_mode & 027), 0);
        QCOMPARE(ServiceRequest::ask(service.socketPath(), QStringLiteral("alive")), QStringLiteral("true"));
        QVERIFY(controller.isRunning());

        const Service::Result second = service.run({});
        QCOMPARE(second.code, -4);
        QVERIFY(second.err.contains(QStringLiteral("The service My Svc 2! could not start")));
        // Registered only now, so that the refusal on the next line can come from the running
        // service and not from a missing registration. The later start through the controller
        // needs the entry too.
        service.install();
        QVERIFY(!controller.start()); // running

        QVERIFY(controller.stop());
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 15000);
        QVERIFY(!QFile::exists(service.socketPath()));
        QCOMPARE(service.record().mid(1), QStringList{"stop"});
        QVERIFY(!controller.isRunning());

        {
            // controller.start() launches the program from the test process, which has none of the
            // service's variables itself. The borrowed environment is needed only for that call
            // and ends with the block.
            const Service::Borrowed environment(service);
            QVERIFY(controller.start());
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller.isRunning(), 15000);
        // The record holds the first "run", the "stop" and now the second "run", so the new
        // process is at index 2. runLine() would still return the first one.
        QTRY_COMPARE_WITH_TIMEOUT(service.record().size(), 3, 10000);
        const qint64 again = service.record().value(2).section(QLatin1Char(' '), 1, 1).toLongLong();
        QVERIFY(again > 0);
        QVERIFY(controller.stop());
        QTRY_VERIFY_WITH_TIMEOUT(processGone(again), 15000);
    }

    // "-e" runs the service in the foreground as an ordinary program: no socket, no umask, no log.
    void foregroundRun()
    {
        Service service(QStringLiteral("Foreground Service"));
        // A process of its own instead of startRunning(), which would set QTSERVICE_RUN and pass
        // no switch.
        QProcess p;
        p.setProcessEnvironment(service.environment());
        p.start(kProgram, {"-e", "extra"});
        QVERIFY(p.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!service.runLine().isEmpty(), 15000);
        const QStringList run = service.runLine();
        // The same id as the started process means that nothing was detached. The working folder
        // is likewise the inherited one, not "/".
        QCOMPARE(run.value(0).toLongLong(), p.processId());
        QCOMPARE(run.value(1), QDir::currentPath());
        QCOMPARE(run.value(2), QString()); // no QTSERVICE_RUN
        // The inherited umask must still be in place; this tells something only as long as the
        // test itself does not run with 027.
        QVERIFY(run.value(3) != QLatin1String("027"));
        // The "args" line comes before the "run" line, and the service sees its full command line,
        // the switch included.
        QCOMPARE(service.record(true).value(0), QStringLiteral("args [\"%1\",\"-e\",\"extra\"]").arg(kProgram));
        QVERIFY(!QFile::exists(service.socketPath()));
        QVERIFY(!QtServiceController(service.name()).isRunning());
        // Without a control socket there is no "terminate" to send, so the process is ended from
        // outside.
        p.kill();
        QVERIFY(p.waitForFinished(5000));
    }

    void protocol_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("ends");
        QTest::newRow("alive") << 0 << QByteArray("alive") << QByteArray("true") << "" << false;
        // Three flag values with three commands make nine rows. Flags 0 can be stopped only, flags
        // 1 can also be paused and resumed, and flags 2 accepts none of the three. A refused
        // command is answered "false", leaves no record and keeps the service running.
        for (int flags : {0, 1, 2}) {
            const QByteArray f = " flags " + QByteArray::number(flags);
            const bool stoppable = flags != 2;
            const bool suspendable = flags == 1;
            QTest::newRow("terminate" + f)
                << flags << QByteArray("terminate") << QByteArray(stoppable ? "true" : "false")
                << (stoppable ? "stop" : "") << stoppable;
            QTest::newRow("pause" + f) << flags << QByteArray("pause") << QByteArray(suspendable ? "true" : "false")
                                       << (suspendable ? "pause" : "") << false;
            QTest::newRow("resume" + f) << flags << QByteArray("resume") << QByteArray(suspendable ? "true" : "false")
                                        << (suspendable ? "resume" : "") << false;
        }
        // Something must follow the colon for the command to be accepted. Text that is no number
        // then counts as 0, while a sign is understood, as the next rows show.
        QTest::newRow("num: alone") << 0 << QByteArray("num:") << QByteArray("false") << "" << false;
        QTest::newRow("num:x") << 0 << QByteArray("num:x") << QByteArray("true") << "command 0" << false;
        QTest::newRow("num:7") << 0 << QByteArray("num:7") << QByteArray("true") << "command 7" << false;
        QTest::newRow("num:-12") << 0 << QByteArray("num:-12") << QByteArray("true") << "command -12" << false;
        QTest::newRow("unknown") << 0 << QByteArray("restart") << QByteArray("false") << "" << false;
        QTest::newRow("case matters") << 0 << QByteArray("Alive") << QByteArray("false") << "" << false;
    }
    void protocol()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, reply);
        QFETCH(QString, recorded);
        QFETCH(bool, ends);
        Service service(QStringLiteral("Protocol Service"), flags);
        QVERIFY(service.startRunning());
        QCOMPARE(exchange(service.socketPath(), command + "\r\n", reply.size()), reply);
        // A refused command must leave nothing behind the "run" line, hence the comparison with an
        // empty list instead of skipping the check.
        QCOMPARE(service.record().mid(1), recorded.isEmpty() ? QStringList() : QStringList{recorded});
        if (ends) {
            QVERIFY(service.running().waitForFinished(15000));
            // Tells an orderly end apart from a crash, which would also have finished the process.
            QCOMPARE(service.running().exitStatus(), QProcess::NormalExit);
            QVERIFY(!QFile::exists(service.socketPath()));
        } else {
            QCOMPARE(service.running().state(), QProcess::Running);
        }
    }

    // Replies follow complete lines only: two in one chunk are answered back to back, a line
    // written in two parts is answered once, when its end arrives.
    void linesAcrossChunks()
    {
        Service service(QStringLiteral("Chunk Service"));
        QVERIFY(service.startRunning());
        // Two replies of four bytes make the 8 to wait for; no separator stands between them.
        QCOMPARE(exchange(service.socketPath(), "alive\r\nnum:3\r\n", 8), QByteArray("truetrue"));

        QtUnixSocket split;
        QVERIFY(split.connectTo(service.socketPath()));
        split.write("num:4");
        split.flush();
        // Another connection's answer shows the service has been through its loop meanwhile.
        QCOMPARE(exchange(service.socketPath(), "alive\r\n", 4), QByteArray("true"));
        // The "\r" alone must not end the line. The three pieces join to "num:42\r\n", so an
        // answer given too early would show as a second "true" and as "command 4" in the record.
        split.write("2\r");
        split.flush();
        QCOMPARE(exchange(service.socketPath(), "alive\r\n", 4), QByteArray("true"));
        split.write("\n");
        split.flush();
        QCOMPARE(exchange(service.socketPath(), "alive\r\n", 4), QByteArray("true"));
        // All the service wrote to this connection is there by now: one reply.
        QVERIFY(split.waitForReadyRead(ServiceRequest::TimeoutMs));
        QCOMPARE(split.readAll(), QByteArray("true"));
        // The "alive" exchanges in between leave no trace in the record, so only the two number
        // commands appear, in the order in which their lines were completed.
        QCOMPARE(service.record().mid(1), (QStringList{"command 3", "command 42"}));
    }

    // Every line of a message reaches the log as it stands: "%s" and "%n" are text, not format.
    void logLines_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("priority");
        QTest::newRow("error") << 101 << LOG_ERR;
        QTest::newRow("warning") << 102 << LOG_WARNING;
        QTest::newRow("information") << 103 << LOG_INFO;
    }
    void logLines()
    {
        QFETCH(int, code);
        QFETCH(int, priority);
        Service service(QStringLiteral("Log Service 9"));
        QVERIFY(service.startRunning());
        QVERIFY(QtServiceController(service.name()).sendCommand(code));
        // The log name is the encoded service name, so "Log Service 9" appears as "logservice9".
        // For LOG_ERR, which is 3, the prefix reads "log 3 logservice9 ".
        const QString prefix = QStringLiteral("log %1 logservice9 ").arg(priority);
        // One message of two lines makes two entries, each with its own priority and name. The
        // percent signs have to come through unchanged.
        QCOMPARE(service.record().mid(1),
                 (QStringList{QStringLiteral("command %1").arg(code), prefix + QStringLiteral("first %s%n line"),
                              prefix + QStringLiteral("second %n line")}));
    }

    // A name whose socket path would not fit: no socket, no run, and the controller says false.
    void nameTooLongForSocket()
    {
        // 120 characters exceed the 108 bytes that a Unix socket address holds on Linux, even
        // before folder and login name are added.
        Service service(QString(120, QLatin1Char('n')));
        // QDir::System is needed because a listing leaves out sockets without it. Comparing before
        // and after assumes that nothing else changes the runtime folder meanwhile.
        const QStringList before =
            QDir(Places::runtimeFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QProcessEnvironment env = service.environment();
        // Set by hand so that this child is the service run itself and its exit code and error
        // text reach the test. startRunning() would wait in vain for a "run" line.
        env.insert(QStringLiteral("QTSERVICE_RUN"), QStringLiteral("1"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(kProgram, QStringList());
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(qint8(p.exitCode()), qint8(-1));
        QVERIFY(p.readAllStandardError().contains("The service failed to run."));
        QCOMPARE(QDir(Places::runtimeFolder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 before);
        QVERIFY(service.runLine().isEmpty());
        QtServiceController controller(service.name());
        QVERIFY(!controller.isRunning());
        QVERIFY(!controller.stop());
        QVERIFY(!controller.sendCommand(1));
    }

    // The service of another user: root reaches its socket, but nothing it sends is acted on.
    void otherUsersCommandsIgnored()
    {
        OtherUser other(QStringLiteral("hvsvc"));
        if (!other.isValid())
            QSKIP(qPrintable(other.error()));
        const QString program = other.copyProgram(kProgram);
        QVERIFY(!program.isEmpty());
        Service service(QStringLiteral("Peer Service"), 1);
        // The usual record lies in a QTemporaryDir, which only its owner may enter. This has to
        // come before the next line, which derives the other user's environment from one that must
        // already name the new record.
        service.useRecord(other.home() + QStringLiteral("/record"));
        service.environment() = other.environment(service.environment());
        QVERIFY(service.startRunning(program, other.launcher(), other.launcherArguments(program, {})));

        // service.socketPath() cannot be used here, since it is built from the login name of the
        // user running the test.
        const QString socket = other.runtime() + QStringLiteral("/peerservice.") + other.name();
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(socket).constData(), &st), 0);
        QCOMPARE(qint64(st.st_uid), other.uid().toLongLong());
        // The reply is empty even for "alive", not "false": the connection is refused before any
        // command is answered.
        for (const char* command : {"terminate", "pause", "resume", "num:5", "alive"})
            QCOMPARE(ServiceRequest::ask(socket, QLatin1String(command)), QString());
        QCOMPARE(service.running().state(), QProcess::Running);
        const QStringList record = service.record();
        // Without at least one refusal the loop below would have nothing to check and would pass
        // by default.
        QVERIFY(record.size() >= 2);
        QVERIFY(record.at(0).startsWith(QLatin1String("run ")));
        // Every line after "run" has to be a refusal, so a "stop", "pause", "resume" or "command"
        // among them fails the test. Their number is left open.
        for (const QString& line : record.mid(1))
            QCOMPARE(line, QStringLiteral("log %1 peerservice Control connection of user 0 refused").arg(LOG_WARNING));
    }

    // install() runs exactly the file it is given, with "-i" and nothing else: a blank and a ";"
    // in the path stay part of the program name.
    void installRunsExactFile()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/two words;x");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/test service;y");
        QVERIFY(QFile::copy(kProgram, program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        Service service(QStringLiteral("Exact Service"));
        {
            // install() starts the program from the test process, so the service name and the
            // record path must be in the test's own environment.
            const Service::Borrowed environment(service);
            QVERIFY(QtServiceController::install(program, QStringLiteral("account"), QStringLiteral("secret")));
        }
        // The account and password handed to install() do not appear among the program's
        // arguments. A path split at the blank or cut at the ";" would show here as a different
        // first argument or as no record.
        QCOMPARE(service.record(true), (QStringList{QStringLiteral("args [\"%1\",\"-i\"]").arg(program)}));
        QtServiceController controller(service.name());
        QVERIFY(controller.isInstalled());
        QCOMPARE(controller.serviceFilePath(), program);
        QVERIFY(!QtServiceController::install(dir.path() + QStringLiteral("/missing")));
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
HALVANA_TEST_MAIN_CORE(tst_serviceprocess)
#include "tst_serviceprocess.moc"
