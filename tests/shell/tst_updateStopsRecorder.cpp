// The new-version popup stops the real recorder on purpose: the window's watcher starts no new
// one meanwhile, yet a recorder started elsewhere afterwards is watched again, and when that one
// is killed with SIGKILL a new one answers within seconds. The hold ends in time for the next
// planned recording, which is made, or once the program file has been replaced.
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/settingsBase.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "service/PlayerDaemon.h"
#include "service/RecorderLauncher.h"
#include "service/RecorderWatcher.h"
#include "shell/versionInfo.h"
#include "support/RecorderLog.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
using RecorderLog::alive;
using RecorderLog::logTexts;
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");

// The log's entries with their time stamps.
QStringList logLines()
{
    QFile f(PlayerDaemonBase::logFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.trimmed();
    return lines;
}

// Opens the new-version popup over window and clicks "Update starten".
void clickUpdate(QWidget& window)
{
    QPointer<versionInfo> popup = new versionInfo(&window);
    QTRY_VERIFY(!popup->isAnimating());
    QTest::mouseClick(popup->updateButton(), Qt::LeftButton);
}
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
        QVERIFY2(
            log.contains(QStringLiteral(
                "recorder stopped on purpose: no new one before the next planned recording or a new program file")),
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

    // After "Update starten", a recording planned two minutes ahead is made: the hold ends at
    // the recorder's lead before its start, not earlier, and says so.
    void updateStopKeepsTheNextRecording()
    {
        TestServer stream(QStringLiteral("stream_server.py"));
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
        const QString folder = TestEnv::home() + QStringLiteral("/Aufnahmen-update");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        settingsBase::setRecordingFolder(folder);
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        Database::instance()->addUserStation(QStringLiteral("Teststation"), QString(),
                                             stream.url(QStringLiteral("/stream/stream_10s_128k.mp3")).toString(),
                                             QString(), 0);
        const QString channel =
            QString::number(-TestSql::scalar(QStringLiteral("select max(id) from rdb_user_stations")).toLongLong());

        QWidget window;
        window.resize(800, 600);
        window.show();
        auto watcher = std::make_unique<RecorderWatcher>(TestEnv::programPath());
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 20000);
        const qint64 first = RecorderWatcher::liveLockHolder();
        QVERIFY(first > 0);
        clickUpdate(window);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(first), 15000);
        QVERIFY(watcher->isHeld());

        // Planned after the click, whole seconds.
        QDateTime start = QDateTime::currentDateTime().addSecs(120);
        start = start.addMSecs(-start.time().msec());
        QVERIFY(TestSql::exec(
            QStringLiteral("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,"
                           "preTime,postTime,title,description,format) values "
                           "('',0,?,'Teststation',?,?,0,0,'Nach dem Update','','')"),
            {channel, start.toString(kFormat), start.addSecs(5).toString(kFormat)}));
        const QString id = TestSql::scalar(QStringLiteral("select max(id) from localRecordings")).toString();

        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 90000);
        QVERIFY(!watcher->isHeld());
        const QString which = QStringLiteral("planned recording %1 starts at %2").arg(id, start.toString(Qt::ISODate));
        QString endLine;
        for (const QString& line : logLines())
            if (line.endsWith(QStringLiteral(" stop on purpose ends: ") + which))
                endLine = line;
        QVERIFY2(!endLine.isEmpty(), qPrintable(logTexts().join('\n')));
        // Not before the lead (the stamps have whole seconds).
        const QDateTime ended = QDateTime::fromString(endLine.section(QLatin1Char(' '), 0, 0), Qt::ISODate);
        QVERIFY2(ended >= start.addSecs(-60 - 1), qPrintable(endLine));
        QVERIFY(logTexts().contains(QStringLiteral("starting a new recorder: ") + which));

        QTRY_COMPARE_WITH_TIMEOUT(
            TestSql::scalar(QStringLiteral("select status from localRecordings where id = ?"), {id}).toInt(), 2, 90000);
        const QString file =
            TestSql::scalar(QStringLiteral("select filename from localRecording_files where localRecordingId = ?"),
                            {id})
                .toString();
        QVERIFY2(QFileInfo(file).size() > 3 * 16000, qPrintable(file));
        watcher.reset();
    }

    // After "Update starten", the program's file replaced on disk ends the hold: the new
    // program is started as the recorder.
    void replacedProgramEndsTheUpdateStop()
    {
        const QString dir = TestEnv::home() + QStringLiteral("/programm");
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/halvanaRecorder");
        QVERIFY(QFile::copy(TestEnv::programPath(), program));

        QWidget window;
        window.resize(800, 600);
        window.show();
        auto watcher = std::make_unique<RecorderWatcher>(program);
        watcher->start();
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 20000);
        const qint64 first = RecorderWatcher::liveLockHolder();
        QVERIFY(first > 0);
        clickUpdate(window);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(first), 15000);
        QTest::qWait(2000);
        QVERIFY(watcher->isHeld());
        QVERIFY(!RecorderLauncher::recorderAnswers(100));

        // The update writes the new program beside the old one and renames it over it.
        const QString next = program + QStringLiteral(".neu");
        QVERIFY(QFile::copy(TestEnv::programPath(), next));
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(program).constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatching(), 20000);
        QVERIFY(!watcher->isHeld());
        const QStringList log = logTexts();
        QVERIFY2(log.contains(QStringLiteral("stop on purpose ends: the program file was replaced")),
                 qPrintable(log.join('\n')));
        QVERIFY(log.contains(QStringLiteral("starting a new recorder: the program file was replaced")));
        const qint64 second = RecorderWatcher::liveLockHolder();
        QVERIFY(second > 0 && second != first);
        watcher.reset();
    }
};

HALVANA_TEST_MAIN_GUI(tst_updateStopsRecorder)
#include "tst_updateStopsRecorder.moc"
