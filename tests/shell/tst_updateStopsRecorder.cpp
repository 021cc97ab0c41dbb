// The new-version popup stops the real recorder on purpose: the window's watcher starts no new
// one while the window lives, yet a recorder started elsewhere afterwards is watched again, and
// when that one is killed with SIGKILL a new one answers within seconds.
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "service/RecorderWatcher.h"
#include "shell/versionInfo.h"
#include "support/RecorderLog.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <csignal>
#include <memory>

namespace {
using RecorderLog::alive;
using RecorderLog::logTexts;
// Any byte on the presence socket ends the recorder that answers it.
void quitRecorder()
{
    QLocalSocket s;
    s.connectToServer(PlayerDaemon::presenceSocketPath());
    if (s.waitForConnected(1000)) {
        s.write("x");
        s.waitForBytesWritten(1000);
    }
}
}

class tst_updateStopsRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkOpener::setHandler([](const QUrl&) { return true; });
    }
    void init()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
        QFile::remove(Places::recorderLockPath());
    }
    void cleanup()
    {
        PopupRegistry::instance()->closeAll();
        QTRY_VERIFY(PopupRegistry::instance()->popups().isEmpty());
        const qint64 left = RecorderWatcher::liveLockHolder();
        quitRecorder();
        QTRY_VERIFY_WITH_TIMEOUT(!alive(left), 15000);
    }
    void cleanupTestCase()
    {
        LinkOpener::setHandler({});
        Database::destroyInstance();
    }

    void stopOnPurposeHoldsKillIsMadeGood()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // Ends with this function, before cleanup() ends the last recorder: that end is no loss.
        auto watcher = std::make_unique<RecorderWatcher>(TestEnv::programPath());
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 20000);
        const qint64 first = RecorderWatcher::liveLockHolder();
        QVERIFY(first > 0);

        QPointer<versionInfo> popup = new versionInfo(&window);
        QTRY_VERIFY(!popup->isAnimating());
        QTest::mouseClick(popup->updateButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(first), 15000);

        // Absence takes its time: no recorder for 10 s after the stop.
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 10000) {
            const qint64 holder = RecorderWatcher::liveLockHolder();
            QVERIFY2(holder == 0, qPrintable(QStringLiteral("a recorder runs again: pid %1").arg(holder)));
            QVERIFY(!RecorderLauncher::recorderAnswers(100));
            QTest::qWait(200);
        }
        QVERIFY(watcher->isHeld());
        QVERIFY(!watcher->isWatching());
        const QStringList log = logTexts();
        QVERIFY2(log.contains(QStringLiteral("recorder stopped on purpose: no new one while this window runs")),
                 qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("recorder went away (stopped on purpose)")));
        // Only the first recorder was started by the watch.
        QCOMPARE(log.filter(QStringLiteral("starting a new recorder")),
                 QStringList{QStringLiteral("starting a new recorder: no recorder answered")});

        // A recorder started elsewhere (the user, a later window) is watched as any other.
        QVERIFY(RecorderLauncher::startRecorder(TestEnv::programPath()));
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 20000);
        QVERIFY(!watcher->isHeld());
        const qint64 second = RecorderWatcher::liveLockHolder();
        QVERIFY(second > 0);
        QVERIFY(second != first);

        ::kill(pid_t(second), SIGKILL);
        QTRY_VERIFY(!alive(second));
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching() && RecorderWatcher::liveLockHolder() > 0
                                     && RecorderWatcher::liveLockHolder() != second,
                                 20000);
        QVERIFY(logTexts().contains(QStringLiteral("starting a new recorder: its socket closed")));
    }
};

HALVANA_TEST_MAIN_GUI(tst_updateStopsRecorder)
#include "tst_updateStopsRecorder.moc"
