// The service framework inside one process: Unix-domain descriptors through the TCP classes,
// binding a socket path beside what is already there, socket names, the controller against a
// listener that never answers, the program path from argv[0], name rules and the registration.
#include "base/Places.h"
#include "service/control/QtServiceBase.h"
#include "service/control/QtServiceBasePrivate.h"
#include "service/control/QtServiceController.h"
#include "service/control/QtUnixServerSocket.h"
#include "service/control/QtUnixSocket.h"
#include "service/control/ServiceAddress.h"
#include "service/control/ServiceRegistry.h"
#include "service/control/ServiceRequest.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// What stands at the path before the server under test tries to bind there.
enum class Occupant
{
    Nothing,
    StaleSocket,
    LiveSocket,
    RegularFile,
    TooLongPath
};

// A raw listening socket at the path; -1 on failure.
int rawListener(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // qstrncpy() ends the text with a zero but cuts a longer path without notice, so callers must
    // pass one that fits. The returned descriptor belongs to the caller, and closing it leaves the
    // socket file in place.
    qstrncpy(addr.sun_path, native.constData(), sizeof(addr.sun_path));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 5) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList folderEntries(const QString& folder)
{
    // Sockets are listed only with QDir::System; without it the check that nothing was created
    // would miss one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The smallest service that can be constructed, for checking what the constructor does with its
// name. Its overrides do nothing, since no test here runs it.
class NamedService : public QtServiceBase
{
public:
    using QtServiceBase::QtServiceBase;

protected:
    void runService() override { }
    void makeApplication(int&, char**) override { }
    int runApplication() override { return 0; }
};
}
Q_DECLARE_METATYPE(Occupant)

class tst_servicetransport : public QObject
{
    Q_OBJECT

private:
    // The template keeps the folder name short, because the socket paths below it have to fit into
    // a Unix socket address.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/halvana-svc-XXXXXX")};

private slots:
    // The transport rests on this: Qt's TCP classes take Unix-domain descriptors as they are.
    void unixDescriptorsThroughTcpClasses()
    {
        const QString path = m_dir.path() + QStringLiteral("/raw");
        const int listenFd = rawListener(path);
        QVERIFY(listenFd >= 0);
        QTcpServer server;
        // The server owns the descriptor from here on, so it is not closed by hand. The socket was
        // bound and listening before, which is the state the server expects.
        QVERIFY(server.setSocketDescriptor(listenFd));
        QVERIFY(server.isListening());
        QSignalSpy accepted(&server, &QTcpServer::newConnection);

        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path));
        // The connection succeeds before anyone accepts it, as the kernel keeps it in the
        // listener's queue. That lets client and server share one thread.
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        QTcpSocket client;
        QVERIFY(client.setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite));
        QVERIFY(accepted.wait(5000));
        QTcpSocket* peer = server.nextPendingConnection();
        QVERIFY(peer);

        QByteArray atServer;
        QByteArray atClient;
        client.write("alive\r\n");
        // The macro evaluates the expression again on each try, so every pass adds the bytes that
        // have arrived since. A message delivered in pieces still adds up.
        QTRY_COMPARE(atServer += peer->readAll(), QByteArray("alive\r\n"));
        peer->write("true");
        QTRY_COMPARE(atClient += client.readAll(), QByteArray("true"));
        server.close();
        // QTcpServer was handed only a descriptor and knows nothing of the path, so the file has
        // to be removed here.
        QFile::remove(path);
    }

    // Binding leaves a live server's socket and any other file alone, replaces a socket nobody
    // answers, and refuses a path too long for the address (nothing is created then).
    void bindBesideOccupant_data()
    {
        QTest::addColumn<Occupant>("occupant");
        QTest::addColumn<bool>("listens");
        QTest::newRow("free path") << Occupant::Nothing << true;
        QTest::newRow("stale socket replaced") << Occupant::StaleSocket << true;
        QTest::newRow("live socket kept") << Occupant::LiveSocket << false;
        QTest::newRow("regular file survives") << Occupant::RegularFile << false;
        QTest::newRow("path over 103 bytes") << Occupant::TooLongPath << false;
    }
    void bindBesideOccupant()
    {
        QFETCH(Occupant, occupant);
        QFETCH(bool, listens);
        // A new folder for each row, so that an empty listing really means that this attempt
        // created nothing.
        QTemporaryDir folder(m_dir.path() + QStringLiteral("/bind-XXXXXX"));
        QString path = folder.path() + QStringLiteral("/svc.user");
        // The folder, a slash and the filler add up to 105 characters whatever the folder's
        // length: for a folder of 40 that is 40 + 1 + 64. The check below counts encoded bytes,
        // which are what the address limits.
        if (occupant == Occupant::TooLongPath)
            path = folder.path() + QLatin1Char('/') + QString(104 - folder.path().size(), QLatin1Char('x'));
        if (occupant == Occupant::TooLongPath)
            QCOMPARE(QFile::encodeName(path).size(), 105);

        QtUnixServerSocket live;
        if (occupant == Occupant::StaleSocket)
            ::close(rawListener(path)); // the file stays behind, nobody listens
        // The server is declared outside this branch so that it is still listening when the second
        // one tries to bind.
        if (occupant == Occupant::LiveSocket)
            QVERIFY(live.setPath(path));
        if (occupant == Occupant::RegularFile) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }

        QtUnixServerSocket server;
        QCOMPARE(server.setPath(path), listens);
        QCOMPARE(server.isListening(), listens);
        QCOMPARE(server.path(), listens ? path : QString());

        // Names the server that should be reachable at the path: the first one if it was alive,
        // otherwise the one just bound.
        QtUnixServerSocket& owner = occupant == Occupant::LiveSocket ? live : server;
        if (occupant == Occupant::RegularFile) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("keep me"));
        } else if (occupant == Occupant::TooLongPath) {
            QVERIFY(folderEntries(folder.path()).isEmpty());
            QtUnixSocket client;
            QVERIFY(!client.connectTo(path));
        } else {
            // Whoever owns the path now takes a connection there.
            QSignalSpy accepted(&owner, &QTcpServer::newConnection);
            QtUnixSocket client;
            QVERIFY(client.connectTo(path));
            QVERIFY(accepted.wait(5000));
            owner.close();
            QVERIFY(!QFile::exists(path));
        }
    }

    // Closing removes the server's own socket file, never one that replaced it meanwhile.
    void closeRemovesOnlyItsOwnFile()
    {
        const QString path = m_dir.path() + QStringLiteral("/own.user");
        QtUnixServerSocket server(path);
        QVERIFY(server.isListening());
        QVERIFY(QFile::remove(path));
        // The new file has the same path but is not the server's socket, so close() may not go by
        // the name alone. The server forgets its path all the same.
        QFile newer(path);
        QVERIFY(newer.open(QIODevice::WriteOnly));
        newer.close();
        server.close();
        QVERIFY(QFile::exists(path));
        QVERIFY(server.path().isEmpty());
        QFile::remove(path);
    }

    void socketNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blanks, case, punctuation") << "My Svc 2!"
                                                   << "mysvc2";
        QTest::newRow("digits and dashes") << "Halvana-Recorder_07"
                                           << "halvanarecorder07";
        // Letters outside a-z are dropped, not transcribed: "Größe Ä1" loses ö, ß, Ä and the blank
        // and becomes "gre1".
        QTest::newRow("letters beyond a-z") << "Größe Ä1"
                                            << "gre1";
        QTest::newRow("nothing left") << "!!"
                                      << "";
    }
    void socketNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QCOMPARE(ServiceAddress::encodedName(name), encoded);
        // The expected login name comes from the account database for the real user id, so a
        // changed USER variable cannot alter the result.
        const passwd* pw = ::getpwuid(::getuid());
        QVERIFY(pw);
        QCOMPARE(ServiceAddress::loginName(), QString::fromLocal8Bit(pw->pw_name));
        QCOMPARE(ServiceAddress::socketPath(name), Places::runtimeFolder() + QLatin1Char('/') + encoded
                                                       + QLatin1Char('.') + QString::fromLocal8Bit(pw->pw_name));
        // Controller and service have to arrive at the same path independently, or commands would
        // never reach the service.
        QCOMPARE(QtServiceController(name).socketPath(), ServiceAddress::socketPath(name));
    }

    // A listener that takes the connection and never answers: every command gives false once the
    // controller's wait is over, instead of holding the caller.
    void silentListenerGivesFalse()
    {
        QtServiceController controller(QStringLiteral("Silent Listener"));
        const int listenFd = rawListener(controller.socketPath());
        QVERIFY(listenFd >= 0);
        // Written by the acceptor thread and read by the test, hence atomic; -1 means that no
        // connection has been taken.
        std::atomic<int> acceptedFd{-1};
        // accept() blocks, and so does stop() below, so the two need separate threads. Only one
        // connection is taken; later ones stay in the listener's queue.
        std::thread acceptor([&] { acceptedFd = ::accept(listenFd, nullptr, nullptr); });

        QElapsedTimer timer;
        timer.start();
        QVERIFY(!controller.stop());
        // A hang guard, far above the controller's own limit; no speed is measured.
        QVERIFY2(timer.elapsed() < 4 * ServiceRequest::TimeoutMs, qPrintable(QString::number(timer.elapsed())));
        // Shows that the connection was really taken, so the false from stop() comes from the
        // missing answer and not from a failed connect.
        QVERIFY(acceptedFd >= 0);
        // No one answers here either, so isRunning() goes by whether a connection can be made, not
        // by a reply.
        QVERIFY(controller.isRunning()); // it does listen

        ::shutdown(listenFd, SHUT_RDWR);
        // The thread must be joined before its object is destroyed, or the program would be
        // terminated. The shutdown before it wakes an accept() that is still waiting, and the
        // descriptors are closed only once the thread is done with them.
        acceptor.join();
        ::close(acceptedFd);
        ::close(listenFd);
        // The raw listener leaves its file behind, and it lies in the runtime folder, not in
        // m_dir.
        QFile::remove(controller.socketPath());
        QVERIFY(!controller.isRunning());
        QVERIFY(!controller.pause());
    }

    void programPath_data()
    {
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");
        const QString bin = m_dir.path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        // An empty file without execute permission is enough for the search along PATH, which the
        // "along PATH" row relies on.
        QFile(bin + QStringLiteral("/svc")).open(QIODevice::WriteOnly);
        // The path is tidied as text: "x/.." drops out although none of these folders need exist.
        QTest::newRow("absolute") << "/opt/x/../y/svc"
                                  << "/home/u"
                                  << ""
                                  << "/opt/y/svc";
        QTest::newRow("at the root") << "/svc"
                                     << "/home/u"
                                     << ""
                                     << "/svc";
        QTest::newRow("relative") << "bin/svc"
                                  << "/home/u"
                                  << ""
                                  << "/home/u/bin/svc";
        QTest::newRow("relative upwards") << "../b/svc"
                                          << "/a/c"
                                          << ""
                                          << "/a/b/svc";
        // A folder that does not exist and the empty entry between the two colons are passed over,
        // and the search goes on to the folder that holds the file.
        QTest::newRow("along PATH") << "svc"
                                    << "/home/u" << ("/nowhere::" + bin + ":/usr/bin") << (bin + "/svc");
        QTest::newRow("no argv[0]") << ""
                                    << "/home/u" << bin << "";
    }
    void programPath()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, current);
        QFETCH(QString, search);
        QFETCH(QString, expected);
        // The current folder and the search path are passed in, so the rows need not change the
        // test process's own.
        QCOMPARE(QtServiceBasePrivate::programPath(argv0, current, search), expected);
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ordinary") << "Halvana Service"
                                  << ""
                                  << "Halvana Service";
        // The limit itself is still allowed and gives no warning; the next row's 300 characters
        // are cut to 255 with one.
        QTest::newRow("255 characters") << QString(255, 'n') << "" << QString(255, 'n');
        QTest::newRow("longer is cut") << QString(300, 'n') << "QtService: 'name' is longer than 255 characters."
                                       << QString(255, 'n');
        // The backslash is replaced by a zero character, not removed, so the name keeps its length
        // of 3. It is put together from parts because a zero inside a plain literal would be taken
        // for its end.
        QTest::newRow("backslash") << "a\\b"
                                   << "QtService: 'name' contains backslashes '\\'."
                                   << (QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    }
    void nameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        QFETCH(QString, kept);
        // Has to be announced before the service is constructed, as the constructor gives the
        // warning. QTest also fails the row if the message never comes.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        char program[] = "svc";
        char* argv[] = {program, nullptr};
        NamedService service(1, argv, name);
        QCOMPARE(QtServiceBase::instance(), &service);
        QCOMPARE(service.serviceName(), kept);
        QCOMPARE(service.startupType(), QtServiceController::ManualStartup);
        QCOMPARE(service.serviceFlags(), QtServiceBase::ServiceFlags(QtServiceBase::Default));
    }

    // The record is read from the chosen folder; uninstall removes exactly one service.
    void registration()
    {
        const QString folder = m_dir.path() + QStringLiteral("/registry");
        // The folder holds for the whole process: both the settings opened here and the
        // controllers below use it, until the empty name at the end resets it.
        ServiceRegistry::setFolder(folder);
        {
            const auto settings = ServiceRegistry::open();
            settings->setValue(QStringLiteral("services/Alpha/path"), QStringLiteral("/opt/alpha"));
            settings->setValue(QStringLiteral("services/Alpha/description"), QStringLiteral("first"));
            settings->setValue(QStringLiteral("services/Alpha/startupType"), 1);
            settings->setValue(QStringLiteral("services/Beta/path"), QStringLiteral("/opt/beta"));
        }
        // Checked only after the block above has ended, because QSettings may keep changes in
        // memory until it is destroyed or synchronised.
        QVERIFY(QFile::exists(folder + QStringLiteral("/QtSoftware.ini")));
        QtServiceController alpha(QStringLiteral("Alpha"));
        QtServiceController beta(QStringLiteral("Beta"));
        QVERIFY(alpha.isInstalled());
        // Names are told apart by case, although "Alpha" and "alpha" would share one socket name.
        QVERIFY(!QtServiceController(QStringLiteral("alpha")).isInstalled());
        QCOMPARE(alpha.serviceFilePath(), QStringLiteral("/opt/alpha"));
        QCOMPARE(alpha.serviceDescription(), QStringLiteral("first"));
        QCOMPARE(alpha.startupType(), QtServiceController::ManualStartup);
        QCOMPARE(beta.startupType(), QtServiceController::AutoStartup); // absent reads 0
        QVERIFY(alpha.uninstall());
        QVERIFY(!alpha.isInstalled());
        // Removing one service must touch its own group only. Beta also stays registered long
        // enough to try the second way of uninstalling.
        QVERIFY(beta.isInstalled());
        QVERIFY(beta.uninstallAsAdmin(QStringLiteral("/opt/beta")));
        QVERIFY(!beta.isInstalled());
        QVERIFY(!alpha.start()); // not installed
        ServiceRegistry::setFolder(QString());
    }
};

// As this source file declares a class with Q_OBJECT, its .moc include must stay below the class.
HALVANA_TEST_MAIN_CORE(tst_servicetransport)
#include "tst_servicetransport.moc"
