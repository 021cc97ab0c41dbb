// The window closed while another program holds the store: it leaves the screen at once, the
// process ends within the store's busy wait, and what waited for the store is kept on disk and
// stored by the next start once the store is free.
#include "data/Database.h"
#include "data/WaitingStoreWork.h"
#include "kit/PopupRegistry.h"
#include "service/PlayerDaemon.h"
#include "shell/PlayerMain.h"
#include "support/PortalTestCase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <functional>
#include <memory>

namespace {
// The bound under test: a close on a busy store leaves the screen within this.
constexpr int kHiddenWithinMs = 500;

// When the watched window was hidden, on the watch's clock.
class HideWatch : public QObject
{
public:
    explicit HideWatch(QWidget* window)
    {
        window->installEventFilter(this);
        clock.start();
    }
    QElapsedTimer clock;
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && hiddenAt < 0)
            hiddenAt = clock.elapsed();
        return false;
    }
};

QString stored(const QString& key)
{
    return TestSql::scalar(QStringLiteral("select value from sys_val where key = ?"), {key}).toString();
}

// The settings kept on disk for the next start, by key.
QHash<QString, QString> keptSettings()
{
    QHash<QString, QString> kept;
    for (const WaitingStoreWork::Entry& e : WaitingStoreWork::pending(QStringLiteral("setting")))
        kept.insert(e.data.value(QStringLiteral("key")).toString(), e.data.value(QStringLiteral("value")).toString());
    return kept;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}
}

class tst_quitOnBusyStore : public PortalTestCase
{
    Q_OBJECT

    // Stands for the recorder, so that the program under test starts none.
    QLocalServer m_recorder;

    // The built program as the window, offscreen; it has started once its start-up stored the
    // recordings' fallback folder (its last write).
    bool startProgram(QProcess* program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HALVANA_AUDIO"), QStringLiteral("null"));
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program->start(TestEnv::programPath(), QStringList());
        if (!program->waitForStarted(10000))
            return false;
        return waitUntil([] { return !stored(QStringLiteral("re_getDefaultFolder")).isEmpty(); }, 60000);
    }

    // SIGTERM closes the window as its close button does; how long the process then lives.
    static qint64 closeAndWait(QProcess* program)
    {
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(program->processId()), SIGTERM);
        if (!program->waitForFinished(30000))
            return -1;
        return ending.elapsed();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPortal());
        QLocalServer::removeServer(PlayerDaemon::presenceSocketPath());
        m_recorder.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(m_recorder.listen(PlayerDaemon::presenceSocketPath()));
        connect(&m_recorder, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* peer = m_recorder.nextPendingConnection())
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        });
    }

    void init()
    {
        resetPortal();
        TestDatabase::freshForWindow();
    }

    void cleanup() { PopupRegistry::instance()->closeAll(); }

    // The close button while the store is held: the window is off the screen within the bound,
    // and its settings wait for the store instead of the window.
    void windowLeavesAtOnce()
    {
        auto window = std::make_unique<PlayerMain>();
        window->setUsageUploadAtStart(false);
        QSignalSpy started(window.get(), &PlayerMain::startupDone);
        window->show();
        QVERIFY(started.wait(10000));
        StoreLock other;
        QVERIFY(other.lock());
        HideWatch watch(window.get());
        window->close();
        QVERIFY(!window->isVisible());
        qInfo("hidden %lld ms after the close", watch.hiddenAt);
        QVERIFY2(watch.hiddenAt >= 0 && watch.hiddenAt <= kHiddenWithinMs,
                 qPrintable(QStringLiteral("hidden %1 ms after the close").arg(watch.hiddenAt)));
        window.reset();
        QVERIFY(other.release());
    }

    // The program itself: closed on a held store it ends within the store's busy wait, what
    // waited is on disk, and the next start stores it once the store is free.
    void processEndsWithinTheBusyWait()
    {
        QProcess first;
        QVERIFY(startProgram(&first));
        QString geometry;
        {
            StoreLock other;
            QVERIFY(other.lock());
            const qint64 lived = closeAndWait(&first);
            QVERIFY2(lived >= 0, "the program did not end");
            qInfo("the program ended %lld ms after the close", lived);
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QVERIFY2(lived <= Database::busyTimeoutMs(),
                     qPrintable(QStringLiteral("ended %1 ms after the close, the busy wait is %2 ms")
                                    .arg(lived)
                                    .arg(Database::busyTimeoutMs())));
            const QHash<QString, QString> kept = keptSettings();
            geometry = kept.value(QStringLiteral("geometry"));
            QVERIFY2(!geometry.isEmpty(), qPrintable(QStringList(kept.keys()).join(',')));
            QVERIFY(kept.contains(QStringLiteral("maximized")));
            QVERIFY(kept.contains(QStringLiteral("gn_currentMainMenu")));
            QVERIFY(other.release());
        }
        QCOMPARE(stored(QStringLiteral("geometry")), QString());
        QVERIFY(TestSql::exec(QStringLiteral("delete from sys_val where key = 're_getDefaultFolder'")));

        // The next start, on a free store: the kept settings are stored before anything of its
        // own (it writes the geometry only as it closes).
        QProcess second;
        QVERIFY(startProgram(&second));
        QVERIFY(waitUntil([] { return keptSettings().isEmpty(); }, 10000));
        QCOMPARE(stored(QStringLiteral("geometry")), geometry);
        const qint64 freeEnd = closeAndWait(&second);
        QVERIFY(freeEnd >= 0);
        qInfo("on a free store the program ended %lld ms after the close", freeEnd);
    }
};

HALVANA_TEST_MAIN_GUI(tst_quitOnBusyStore)
#include "tst_quitOnBusyStore.moc"
