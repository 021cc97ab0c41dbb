// Entry point: with the argument "daemon" the process is the headless recorder, otherwise
// the window application (which first offers its argument to a window that runs already).
#include "app/gui/MyApplication.h"
#include "base/Globals.h"
#include "base/MemoryTrim.h"
#include "base/Places.h"
#include "base/ProgramFonts.h"
#include "data/Database.h"
#include "data/QueuedSetting.h"
#include "data/StoreWriteQueue.h"
#include "data/settingsBase.h"
#include "service/CommandHandOff.h"
#include "service/PlayerDaemon.h"
#include "service/PresenceClaim.h"
#include "service/ProcessRole.h"
#include "service/RecorderLauncher.h"
#include "service/RecorderLock.h"
#include "service/RecorderWatcher.h"
#include "service/TerminationSignal.h"
#include "shell/PlayerMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

namespace {
const QString kTranslation = QStringLiteral(":/i18n/dodivoda_de.qm");
// The time a recorder started here gets to take its lock and listen before the watcher looks.
constexpr int kRecorderStartGraceMs = 2000;
// How often a recorder running without the lock tries again to take it.
constexpr int kLockRetryMs = 5000;
// How long the recorder's start waits for the window's hold on the store before it goes on and
// finishes the store's setup later: a recording due now must not wait for it.
constexpr int kStoreSetupWaitMs = 20;
// Of the store's busy wait that the window's process may take from its close to its end, what
// the last wait for the store leaves: for the close's own short try, a lock wait that ends a
// little late, and the end of the process (slower in a sanitizer build).
constexpr int kQuitReserveMs = 1500;

// When the window was last asked to close: the process's end counts from there, whatever the close's own
// handling took on a busy machine.
class CloseClock : public QObject
{
public:
    using QObject::QObject;
    qint64 sinceClose() const { return closed.isValid() ? closed.elapsed() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer closed;
};

void installTranslation(QTranslator& translator, QCoreApplication& app)
{
    // A missing file leaves the German source texts.
    translator.load(kTranslation);
    app.installTranslator(&translator);
}

QString pidText()
{
    return QString::number(QCoreApplication::applicationPid());
}

int runRecorder(int argc, char** argv, QTranslator& translator)
{
    auto* app = new QCoreApplication(argc, argv);
    installTranslation(translator, *app);
    PlayerDaemon::AddToLog(QStringLiteral("kalvoro.exe as daemon started - ") + pidText());

    RecorderLock lock(Places::recorderLockPath());
    const bool locked = lock.tryLock();
    if (!locked) {
        if (lock.heldByAnother()) {
            PlayerDaemon::AddToLog(lock.failureText() + QStringLiteral(", exiting - ") + pidText());
            return 0;
        }
        // Planned recordings matter more than the guard against a second recorder.
        PlayerDaemon::AddToLog(lock.failureText() + QStringLiteral(", running without it - ") + pidText());
    }
    // One that runs already (without the lock, or having taken it just now) keeps its recordings.
    if (RecorderLauncher::recorderAnswers(PlayerDaemon::PresenceProbeMs)) {
        PlayerDaemon::AddToLog(QStringLiteral("another recorder answers on its socket, exiting - ") + pidText());
        return 0;
    }

    TerminationSignal termination;
    Database::setSetupWaitMs(kStoreSetupWaitMs);
    auto* daemon = new PlayerDaemon(nullptr);
    // One started at the same time listened first (looks and listens go one after the other).
    if (daemon->leftSocketToAnother()) {
        PlayerDaemon::AddToLog(QStringLiteral("another recorder answers on its socket, exiting - ") + pidText());
        delete daemon;
        return 0;
    }
    // Rows left running belong to a dead recorder only while no other can live: the lock, or the
    // dead holder's lock file kept under this process's flock, keeps every other recorder out.
    daemon->setTakesOverRunningRows(locked || lock.keepsDeadHoldersFile());
    QPointer<PlayerDaemon> guard(daemon);
    // Filled by the quit; the exit's last flush may still write some of them.
    const auto unwritten = daemon->rowsUnwrittenAtQuit();
    MemoryTrim::start(daemon);
    QObject::connect(&termination, &TerminationSignal::received, daemon,
                     [daemon](int number) { daemon->quitRecorder(QStringLiteral("signal %1 received").arg(number)); });
    // Without the lock (a dead recorder's lock file that could not be replaced, or a folder where
    // none could be made): taken as soon as the folder allows. Meanwhile another recorder may
    // live: one that answers on the socket in this one's place, or one that holds the lock, ends
    // this one.
    QTimer retryLock;
    qint64 holderSeen = 0;
    if (!locked) {
        QObject::connect(&retryLock, &QTimer::timeout, daemon, [&lock, &retryLock, &holderSeen, daemon] {
            // The store first: a folder that takes files again gives the recorder its store
            // before its lock.
            if (!Database::isOpen())
                Database::instance()->finishOpening();
            if (daemon->quitIfAnotherAnswers()) {
                retryLock.stop();
                return;
            }
            if (lock.tryAgain()) {
                retryLock.stop();
                PlayerDaemon::AddToLog(QStringLiteral("recorder lock taken - ") + pidText());
                daemon->setTakesOverRunningRows(true);
                return;
            }
            if (!lock.heldByAnother())
                return;
            // A recorder started while this one answered finds it and ends: while the socket
            // answers as this process, a new holder gets until the next try to be gone.
            const qint64 holder = lock.holderPid();
            if (holder != holderSeen
                && PresenceClaim::whoAnswers(PlayerDaemon::presenceSocketPath(), PlayerDaemon::PresenceProbeMs)
                       == PresenceClaim::Answer::ThisProcess) {
                holderSeen = holder;
                return;
            }
            retryLock.stop();
            daemon->quitRecorder(lock.failureText() + QStringLiteral(", exiting - ") + pidText());
        });
        retryLock.start(kLockRetryMs);
    }

    const int rc = app->exec();
    retryLock.stop();
    // Stopped recordings hand their player cores and writers to deleteLater: let those run,
    // so every file is closed before the process ends.
    if (guard)
        guard->finishRecordings();
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete guard.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Rows that the store did not take while the recorder ran get one more wait.
    StoreWriteQueue::flushBeforeExit(Database::busyTimeoutMs());
    PlayerDaemon::logRowsLeftToNextRecorder(*unwritten);

    PlayerDaemon::AddToLog(QStringLiteral("kalvoro.exe as daemon terminated - ") + pidText());
    return rc;
}

int runWindow(int argc, char** argv, QTranslator& translator)
{
    // A second start hands its argument to the running window and ends; nothing here may
    // need a display.
    if (argc > 1 && CommandHandOff::handOff(QByteArray(argv[1])))
        return 0;

    QCoreApplication::setAttribute(gOpenGlMode == 2 ? Qt::AA_UseSoftwareOpenGL : Qt::AA_UseDesktopOpenGL);
    MyApplication::useRasterWindows();
    auto* app = new MyApplication(argc, argv);
    gLiveStreamScanner = QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/streamchecker.txt"));
    installTranslation(translator, *app);

    ProgramFonts::load();
    const QIcon icon = MyApplication::applicationIcon();
    // A recorder started here sends the usage rows itself.
    const bool startedRecorder = RecorderLauncher::ensureRunning(QCoreApplication::applicationFilePath());
    MyApplication::installIcon(icon);
    // Settings the last window could not store before it ended (the store stayed busy).
    QueuedSetting::takeUpKept();
    settingsBase::setTheme(settingsBase::getTheme());

    auto* window = new PlayerMain(nullptr);
    window->setUsageUploadAtStart(!startedRecorder);
    window->setQuitOnClose(true);
    CloseClock closeClock;
    window->installEventFilter(&closeClock);
    window->show();
    MemoryTrim::start(window);

    // A recorder that goes away while the window runs (killed, crashed) is started again, so
    // planned recordings due meanwhile start late rather than never.
    auto* watcher = new RecorderWatcher(QCoreApplication::applicationFilePath(), window);
    watcher->start(startedRecorder ? kRecorderStartGraceMs : 0);

    // SIGTERM (logout, shutdown, kill) closes the window as its close button does.
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, window, [window] { window->close(); });

    if (argc > 1) {
        const QString command = QString::fromUtf8(argv[1]);
        QTimer::singleShot(1000, window, [window, command] { window->performExternCall(command); });
    }
    const int rc = app->exec();
    // The window is gone; from its close on the process ends within one busy wait of the store.
    const qint64 closing = closeClock.sinceClose();
    QElapsedTimer quitting;
    quitting.start();
    window->removeEventFilter(&closeClock);
    delete window;
    // A setting still waiting for the store is kept on disk first (struck there as it lands), so
    // that nothing of it hangs on the last wait; then what waits gets the rest of the busy wait.
    QueuedSetting::keepForNextStart();
    StoreWriteQueue::flushBeforeExit(
        qMax(0, Database::busyTimeoutMs() - kQuitReserveMs - int(closing + quitting.elapsed())));
    return rc;
}
}

int main(int argc, char** argv)
{
    QTranslator translator;
    gUpdate_file = QString();
    gOpenGlMode = 1;
    if (ProcessRole::isRecorder(argc, argv))
        return runRecorder(argc, argv, translator);
    return runWindow(argc, argv, translator);
}
