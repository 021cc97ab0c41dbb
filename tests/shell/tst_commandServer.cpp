#include "base/PlayerDaemonBase.h"
#include "shell/CommandServer.h"
#include "support/RecorderLog.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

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

// Hands commands over one after another from a thread of their own, as later starts of the
// program do (connect, write, close, wait for the window to close its side).
class CommandSender
{
public:
    CommandSender(const QString& path, const QStringList& commands)
        : m_thread(QThread::create([this, path, commands] {
            for (const QString& command : commands) {
                QLocalSocket socket;
                socket.connectToServer(path);
                if (!socket.waitForConnected(2000)) {
                    ++m_failed;
                    continue;
                }
                socket.write(command.toUtf8());
                socket.waitForBytesWritten(1000);
                socket.disconnectFromServer();
                if (socket.state() != QLocalSocket::UnconnectedState)
                    socket.waitForDisconnected(2000);
                ++m_sent;
            }
            m_done = true;
        }))
    {
        m_thread->start();
    }
    ~CommandSender() { m_thread->wait(); }
    bool done() const { return m_done; }
    int sent() const { return m_sent; }
    int failed() const { return m_failed; }

private:
    std::atomic<int> m_sent{0};
    std::atomic<int> m_failed{0};
    std::atomic<bool> m_done{false};
    // A QThread, so the sockets' notifiers may run in it.
    std::unique_ptr<QThread> m_thread;
};

using RecorderLog::logTexts;

QStringList numberedCommands(int count)
{
    QStringList commands;
    for (int i = 0; i < count; ++i)
        commands << QStringLiteral("dazivid|channelid|%1").arg(i);
    return commands;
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
        // The peer's own account when it did not get through (it writes nothing otherwise).
        peer.setProcessChannelMode(QProcess::MergedChannels);
        peer.start(QStringLiteral("setpriv"),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c",
                    "import socket,sys\ns=socket.socket(socket.AF_UNIX)\ns.connect(sys.argv[1])\n"
                    "s.sendall(b'dazivid|channelid|666')\ns.close()\n",
                    openPath});
        QByteArray said;
        const auto peerSaid = [&peer, &said] {
            said += peer.readAll();
            return QStringLiteral("peer %1, exit %2: %3")
                .arg(peer.state() == QProcess::NotRunning ? "ended" : "running")
                .arg(peer.exitCode())
                .arg(QString::fromLocal8Bit(said));
        };
        QVERIFY2(ignored.count() == 1 || ignored.wait(10000), qPrintable(peerSaid()));
        // It may have ended while the wait above ran the event loop (waitForFinished then says
        // false at once). Its exit tells nothing: its write may meet the connection already cut.
        QVERIFY2(peer.state() == QProcess::NotRunning || peer.waitForFinished(10000), qPrintable(peerSaid()));
        QCOMPARE(received.size(), 0);
    }

    // A peer that sends and keeps the connection open is carried out when the read time (2 s)
    // is up, not before.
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
        // A coarse timer may fire up to 5 % early, at a whole millisecond (1899.x ms after it
        // started, once in a CI run): that is the earliest the read time may end.
        const qint64 earliest = 2000 - 2000 / 20 - 1;
        QVERIFY2(clock.elapsed() >= earliest,
                 qPrintable(QStringLiteral("carried out %1 ms after the send, the read time ends %2 ms at the earliest")
                                .arg(clock.elapsed())
                                .arg(earliest)));
        QCOMPARE(received.first().first().toString(), QStringLiteral("dazivid|slow"));
        QVERIFY(disconnected.size() == 1 || disconnected.wait(2000));
    }

    // A burst of 300 commands, each holding the window up a little: all are carried out, in
    // order, one per pass of the event loop, with the window's timers firing in between.
    void burstCarriedOutInOrder()
    {
        CommandServer server;
        QVERIFY(server.listen(path()));
        QStringList carriedOut;
        QList<int> commandsAtBeat; // commands carried out when each heartbeat fired
        connect(&server, &CommandServer::commandReceived, this, [&](const QString& command) {
            carriedOut << command;
            QThread::msleep(3); // what playing or planning costs the window
        });
        QSignalSpy refused(&server, &CommandServer::commandRefused);
        QTimer heartbeat;
        heartbeat.setInterval(10);
        connect(&heartbeat, &QTimer::timeout, this, [&] { commandsAtBeat << carriedOut.size(); });
        heartbeat.start();

        const QStringList commands = numberedCommands(300);
        CommandSender sender(path(), commands);
        QTRY_VERIFY_WITH_TIMEOUT(sender.done() && carriedOut.size() == sender.sent(), 60000);
        heartbeat.stop();
        QCOMPARE(sender.failed(), 0);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(carriedOut, commands);
        // Never a long run of commands without the timer getting its turn.
        int longestRun = 0;
        for (int i = 1; i < commandsAtBeat.size(); ++i)
            longestRun = qMax(longestRun, commandsAtBeat.at(i) - commandsAtBeat.at(i - 1));
        QVERIFY2(longestRun <= 10, qPrintable(QString::number(longestRun)));
    }

    // 300 later starts at once: each has connected and written before the window looks, and
    // they all close together. The window's timer still fires between the commands, and every
    // command is carried out once.
    void simultaneousBurstLeavesTheWindowAnswering()
    {
        CommandServer server;
        QVERIFY(server.listen(path()));
        QStringList carriedOut;
        QList<int> commandsAtBeat;
        connect(&server, &CommandServer::commandReceived, this, [&](const QString& command) {
            carriedOut << command;
            QThread::msleep(3);
        });
        QTimer heartbeat;
        heartbeat.setInterval(10);
        connect(&heartbeat, &QTimer::timeout, this, [&] { commandsAtBeat << carriedOut.size(); });
        heartbeat.start();

        const QStringList commands = numberedCommands(300);
        std::atomic<int> written{0};
        std::unique_ptr<QThread> later(QThread::create([&] {
            std::vector<std::unique_ptr<QLocalSocket>> sockets;
            for (const QString& command : commands) {
                sockets.push_back(std::make_unique<QLocalSocket>());
                QLocalSocket* socket = sockets.back().get();
                socket->connectToServer(path());
                if (socket->waitForConnected(5000)) {
                    socket->write(command.toUtf8());
                    written += socket->waitForBytesWritten(2000) ? 1 : 0;
                }
            }
            for (auto& socket : sockets)
                socket->abort();
        }));
        later->start();
        const std::unique_ptr<QThread, void (*)(QThread*)> joined(later.get(), [](QThread* t) { t->wait(); });
        QTRY_COMPARE_WITH_TIMEOUT(carriedOut.size(), commands.size(), 60000);
        QVERIFY(later->wait(10000));
        heartbeat.stop();
        QCOMPARE(written.load(), commands.size());
        QStringList sorted = carriedOut;
        std::sort(sorted.begin(), sorted.end());
        QStringList expected = commands;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sorted, expected);
        int longestRun = 0;
        for (int i = 1; i < commandsAtBeat.size(); ++i)
            longestRun = qMax(longestRun, commandsAtBeat.at(i) - commandsAtBeat.at(i - 1));
        QVERIFY2(longestRun <= 10, qPrintable(QString::number(longestRun)));
    }

    // While a command holds a dialog open (a nested event loop), the commands behind it wait
    // and are not run inside it; past the bound new ones are refused, and those below it are
    // all carried out afterwards, in order.
    void boundedWhileACommandWaits()
    {
        CommandServer server;
        server.setMaxAccepted(5);
        QVERIFY(server.listen(path()));
        QSignalSpy refused(&server, &CommandServer::commandRefused);
        QSignalSpy ignored(&server, &CommandServer::connectionIgnored);
        const QStringList first = numberedCommands(1);
        const QStringList more = numberedCommands(9).mid(1);
        QStringList carriedOut;
        bool inDialog = false;
        bool nested = false;
        int queuedInDialog = -1;
        int refusedInDialog = -1;
        std::unique_ptr<CommandSender> rest;
        connect(&server, &CommandServer::commandReceived, this, [&](const QString& command) {
            nested = nested || inDialog;
            carriedOut << command;
            if (carriedOut.size() != 1)
                return;
            // The first command's dialog stays open until the other eight were handed over.
            inDialog = true;
            rest = std::make_unique<CommandSender>(path(), more);
            QEventLoop dialog;
            QElapsedTimer clock;
            clock.start();
            QTimer look;
            look.setInterval(20);
            connect(&look, &QTimer::timeout, &dialog, [&] {
                if ((rest->done() && server.queuedCommands() + refused.size() == more.size())
                    || clock.elapsed() > 30000)
                    dialog.quit();
            });
            look.start();
            dialog.exec();
            queuedInDialog = server.queuedCommands();
            refusedInDialog = refused.size();
            inDialog = false;
        });
        CommandSender sender(path(), first);
        QTRY_COMPARE_WITH_TIMEOUT(carriedOut.size(), 6, 40000);
        QCOMPARE(queuedInDialog, 5);
        QCOMPARE(refusedInDialog, 3);
        QVERIFY(!nested);
        QCOMPARE(carriedOut, first + more.mid(0, 5));
        QCOMPARE(ignored.size(), 0);
        QVERIFY(logTexts().contains(QStringLiteral("command refused: too many commands waiting")));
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
