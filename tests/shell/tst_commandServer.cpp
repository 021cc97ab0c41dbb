#include "support/TestMain.h"
#include "ui/CommandServer.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Leaves a socket file that nobody answers, as a crashed window does.
bool makeDeadSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    qstrncpy(addr.sun_path, name.constData(), sizeof(addr.sun_path));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok && QFileInfo::exists(path);
}

// Connects, writes every piece as its own write and, unless told otherwise, closes.
bool send(const QString& path, const QList<QByteArray>& pieces, QLocalSocket* keepOpen = nullptr)
{
    QLocalSocket own;
    QLocalSocket* socket = keepOpen ? keepOpen : &own;
    socket->connectToServer(path);
    if (!socket->waitForConnected(2000))
        return false;
    for (const QByteArray& piece : pieces) {
        socket->write(piece);
        if (!socket->waitForBytesWritten(1000))
            return false;
        QTest::qWait(20); // lets the server see each piece on its own
    }
    if (!keepOpen)
        socket->disconnectFromServer();
    return true;
}
}

class tst_commandServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.path() + QStringLiteral("/commands"); }

private slots:
    void init() { QLocalServer::removeServer(path()); }

    void arrivesWhole_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("command");
        const QByteArray umlauts = QStringLiteral("dazivid|CUSTOMURL|http://h/s||Mäh Radio ♫").toUtf8();
        const int cut = umlauts.indexOf("\xc3"); // inside the first two-byte character
        QTest::newRow("one piece") << QList<QByteArray>{"dazivid|channelid|42"} << "dazivid|channelid|42";
        QTest::newRow("three pieces") << QList<QByteArray>{"dazivid|", "channel", "id|/42/"}
                                      << "dazivid|channelid|/42/";
        QTest::newRow("utf-8 split inside a character")
            << QList<QByteArray>{umlauts.left(cut + 1), umlauts.mid(cut + 1)}
            << QStringLiteral("dazivid|CUSTOMURL|http://h/s||Mäh Radio ♫");
        QTest::newRow("up to the first NUL") << QList<QByteArray>{QByteArray("dazivid|x\0rest", 14)} << "dazivid|x";
    }

    void arrivesWhole()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, command);
        CommandServer server;
        QVERIFY(server.listen(path()));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QVERIFY(send(path(), pieces));
        QVERIFY(received.wait(3000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), command);
    }

    void deadWindowsSocketIsReplaced()
    {
        QVERIFY(makeDeadSocket(path()));
        CommandServer server;
        QVERIFY(server.listen(path()));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QVERIFY(send(path(), {"dazivid|a"}));
        QVERIFY(received.wait(3000));
    }

    // The second window's look at the name must neither take it nor count as a command.
    void secondWindowLeavesTheFirstAlone()
    {
        CommandServer first;
        QVERIFY(first.listen(path()));
        QSignalSpy received(&first, &CommandServer::commandReceived);
        QSignalSpy ignored(&first, &CommandServer::connectionIgnored);
        CommandServer second;
        QVERIFY(!second.listen(path()));
        QVERIFY(!second.isListening());
        QVERIFY(ignored.wait(3000));
        QVERIFY(send(path(), {"dazivid|b"}));
        QVERIFY(received.wait(3000));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("dazivid|b"));
    }

    // A peer the check refuses is dropped unread (the seam stands for the peer's user id).
    void refusedPeerChangesNothing()
    {
        CommandServer server;
        server.setPeerCheck([](const QLocalSocket*) { return false; });
        QVERIFY(server.listen(path()));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QSignalSpy ignored(&server, &CommandServer::connectionIgnored);
        (void)send(path(), {"dazivid|channelid|1"}); // the server may cut it off first
        QTRY_COMPARE(ignored.size(), 1);
        QCOMPARE(received.size(), 0);
    }

    // The real thing: a process of another user reaches a socket it may open and is ignored.
    void otherUsersBytesChangeNothing()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run a peer as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is missing");
        QTemporaryDir open(QStringLiteral("/tmp/halvana-cmd-XXXXXX"));
        QVERIFY(open.isValid());
        QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString openPath = open.path() + QStringLiteral("/commands");
        CommandServer server;
        QVERIFY(server.listen(openPath, QLocalServer::WorldAccessOption));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QSignalSpy ignored(&server, &CommandServer::connectionIgnored);
        QProcess peer;
        peer.start(QStringLiteral("setpriv"),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                    "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                    "s.sendall(b'dazivid|channelid|666')\ns.close()\n",
                    openPath});
        QVERIFY(ignored.wait(10000));
        QVERIFY(peer.waitForFinished(10000));
        QCOMPARE(received.size(), 0);
    }

    void peerThatNeverClosesIsCut()
    {
        CommandServer server;
        QVERIFY(server.listen(path()));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QLocalSocket client;
        QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(send(path(), {"dazivid|slow"}, &client));
        QVERIFY(received.wait(5000));
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(received.first().first().toString(), QStringLiteral("dazivid|slow"));
        QVERIFY(disconnected.size() == 1 || disconnected.wait(2000));
    }

    void oversizedCommandIsCapped()
    {
        CommandServer server;
        QVERIFY(server.listen(path()));
        QSignalSpy received(&server, &CommandServer::commandReceived);
        QLocalSocket client;
        client.connectToServer(path());
        QVERIFY(client.waitForConnected(2000));
        client.write(QByteArray(CommandServer::maxCommandBytes + 4096, 'a'));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.first().first().toString().size(), CommandServer::maxCommandBytes);
    }
};

HALVANA_TEST_MAIN_CORE(tst_commandServer)
#include "tst_commandServer.moc"
