// Planned recordings carried out by the recorder (here in the test process) while another
// connection holds the store locked past its busy timeout, or while the store cannot be written:
// each recording starts once, ends on time, and its file row and status reach its row, in order,
// once the store lets them.
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/DetailModel.h"
#include "data/StoreWriteQueue.h"
#include "data/WaitingStoreWork.h"
#include "data/podcastDataModel.h"
#include "data/settingsBase.h"
#include "service/PlayerDaemon.h"
#include "service/PodcastEpisodeStore.h"
#include "service/PodcastRefresh.h"
#include "support/RecorderLog.h"
#include "support/RecorderProcess.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using RecorderLog::logTexts;
using RecorderTest::fileRows;

namespace {
const QString kFormat = QStringLiteral("yyyyMMddhhmmss");

QDateTime wholeSecondNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

QString addRecording(const QString& station, const QDateTime& start, const QDateTime& end)
{
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,"
        "title,description,format) values ('',0,?,'Sender',?,?,0,0,'Gesperrt','','')"));
    q.addBindValue(station);
    q.addBindValue(start.toString(kFormat));
    q.addBindValue(end.toString(kFormat));
    return q.exec() ? q.lastInsertId().toString() : QString();
}

int status(const QString& id)
{
    return TestSql::scalar(QStringLiteral("select status from localRecordings where id = ?"), {id}).toInt();
}

QString endTime(const QString& id)
{
    return TestSql::scalar(QStringLiteral("select endTime from localRecordings where id = ?"), {id}).toString();
}

int logCount(const QString& start)
{
    int n = 0;
    for (const QString& text : logTexts())
        n += text.startsWith(start) ? 1 : 0;
    return n;
}

// Seconds of the stream server's 128 kbit/s MP3 in a file.
double mp3Seconds(const QString& file)
{
    return QFileInfo(file).size() / 16000.0;
}
}

class tst_lockedstorerecording : public QObject
{
    Q_OBJECT

    TestServer stream{QStringLiteral("stream_server.py")};
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;
    QPointer<PlayerDaemon> daemon;
    QString station;

    // The recorder instance, its twelve-hour cycle just run.
    void startRecorder()
    {
        daemon = new PlayerDaemon(nullptr);
        daemon->podcasts->lastPodcastUpdate = Clock::now();
    }

    // Every file below the recording folder except the log.
    QStringList recordedFiles() const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.endsWith(QLatin1String("daemon.log")))
                files << f;
        }
        files.sort();
        return files;
    }

private slots:
    void initTestCase()
    {
        qputenv("HALVANA_AUDIO", "null");
        // The lock below outlasts this; the store's other statements give up after it.
        Database::setBusyTimeoutMs(1000);
        QVERIFY2(stream.start(), qPrintable(stream.errorText()));
    }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        folder = dir->path();
        TestDatabase::fresh();
        settingsBase::setRecordingFolder(folder);
        settingsBase::setRecordingFileFormat(QStringLiteral("MP3"));
        settingsBase::setRecordingAutoCut(0);
        settingsBase::setRecordingFileNameFormat(0);
        settingsBase::setRecordingQuality(5);
        PlayerDaemonBase::setLogFilePath(folder + QStringLiteral("/daemon.log"));
        Database::instance()->addUserStation(
            QStringLiteral("Sender"), QString(),
            stream.url(QString()).toString() + QStringLiteral("/stream/stream_10s_128k.mp3?pace=real"), QString(), 0);
        station =
            QString::number(-TestSql::scalar(QStringLiteral("select max(id) from rdb_user_stations")).toLongLong());
    }

    void cleanup()
    {
        if (daemon) {
            daemon->finishRecordings();
            delete daemon.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::destroyInstance();
        Database::setBusyTimeoutMs(1000);
    }

    // Locked before the recording is due and through a later pass of the due loop: the row still
    // says "planned", yet the recording runs once, into one file; once the lock is gone its file
    // row and status follow, and it finishes as planned.
    void lockedAcrossStart()
    {
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(11);
        const QString id = addRecording(station, now.addSecs(1), end);
        StoreLock other;
        QVERIFY(other.lock());
        startRecorder();

        // Six seconds of audio: the due loop (every 5 s) has passed again meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(recordedFiles().size() == 1 && mp3Seconds(recordedFiles().at(0)) >= 6, 15000);
        QCOMPARE(recordedFiles().size(), 1);
        QCOMPARE(daemon->runningRecordings(), 1);
        QCOMPARE(logCount(QStringLiteral("aufnahme starten...") + id), 1);
        QCOMPARE(status(id), 0);
        QVERIFY(fileRows(id).isEmpty());
        QVERIFY(StoreWriteQueue::instance()->pending() >= 2);
        QVERIFY(logCount(QStringLiteral("SQL zurueckgestellt: update localRecordings set status")) >= 1);

        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(fileRows(id), recordedFiles(), 5000);
        QCOMPARE(status(id), 1);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 2, 15000);
        QCOMPARE(endTime(id), end.toString(kFormat));
        QCOMPARE(fileRows(id), recordedFiles());
        QCOMPARE(recordedFiles().size(), 1);
        QCOMPARE(logCount(QStringLiteral("aufnahme starten...") + id), 1);
    }

    // Locked from the middle of a recording to well past its end: the recording ends on time
    // (its file holds the planned span, not more) and its row says "running" until the lock is
    // gone; then it says "finished", its planned end kept.
    void lockedAcrossEnd()
    {
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(6);
        const QString id = addRecording(station, now.addSecs(-1), end);
        startRecorder();
        QTRY_VERIFY2_WITH_TIMEOUT(fileRows(id).size() == 1, qPrintable(logTexts().join('\n')), 10000);
        const QString file = fileRows(id).at(0);
        QTRY_VERIFY_WITH_TIMEOUT(mp3Seconds(file) >= 2, 10000);
        QCOMPARE(status(id), 1);

        StoreLock other;
        QVERIFY(other.lock());
        QTRY_COMPARE_WITH_TIMEOUT(daemon->runningRecordings(), 0, 10000);
        const QDateTime ended = QDateTime::currentDateTime();
        // Checked once a second: it stops at the first check after its end.
        QVERIFY2(ended <= end.addSecs(3), qPrintable(ended.toString(Qt::ISODateWithMs)));
        const qint64 size = QFileInfo(file).size();
        const double seconds = mp3Seconds(file);
        QVERIFY2(seconds > 3.5 && seconds < 8.0, qPrintable(QString::number(seconds)));
        QCOMPARE(status(id), 1);
        QVERIFY(StoreWriteQueue::instance()->pending() >= 1);

        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 2, 5000);
        QCOMPARE(endTime(id), end.toString(kFormat));
        QCOMPARE(fileRows(id), QStringList{file});
        QCOMPARE(QFileInfo(file).size(), size);
    }

    // The podcast cycle stores a long episode list while another connection holds the store
    // locked past the store's full busy wait (5 s) and across a recording's end: the store gives
    // way slice by slice, so the recording ends on time; once the lock is gone the podcast is
    // stored whole and the recording's rows follow.
    void podcastStoredAcrossEnd()
    {
        Database::setBusyTimeoutMs(5000);
        QVERIFY(StoreAccess::reopen(false));
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(6);
        const QString id = addRecording(station, now.addSecs(-1), end);
        startRecorder();
        QTRY_VERIFY2_WITH_TIMEOUT(fileRows(id).size() == 1, qPrintable(logTexts().join('\n')), 10000);

        QJsonArray list;
        for (int i = 0; i < 2000; ++i)
            list.append(QJsonObject{{"title", QStringLiteral("Folge %1").arg(i)},
                                    {"date", "2024-01-20"},
                                    {"url", QStringLiteral("https://feed.example/%1.mp3").arg(i)}});
        DetailModel<podcastDataModel> details;
        const QModelIndex podcast = details.append(
            {{"id", 4711}, {"name", "Lang"}, {"episodeList", QJsonObject{{"episode", list}}}, {"status", 0}});
        auto episodes = [] { return TestSql::count(QStringLiteral("podcasts_folgen")); };

        StoreLock other;
        QVERIFY(other.lock());
        PodcastEpisodeStore store(podcast);
        QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
        store.start();
        QTRY_COMPARE_WITH_TIMEOUT(daemon->runningRecordings(), 0, 30000);
        const QDateTime ended = QDateTime::currentDateTime();
        // Checked once a second: it stops at the first check after its end.
        QVERIFY2(ended <= end.addSecs(3),
                 qPrintable(QStringLiteral("ended %1 ms after its end").arg(end.msecsTo(ended))));
        QCOMPARE(episodes(), 0);
        QCOMPARE(finished.count(), 0);

        QVERIFY(other.release());
        QVERIFY(finished.count() == 1 || finished.wait(30000));
        QCOMPARE(episodes(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 2, 5000);
        QCOMPARE(endTime(id), end.toString(kFormat));
    }

    // The store cannot be written from before the start until after the end: the recording runs
    // and ends on time all the same, is started once, and its rows land once it can be written.
    void readOnlyAcrossStartAndEnd()
    {
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(5);
        const QString id = addRecording(station, now.addSecs(1), end);
        // Keeps the file's WAL open while the store's own connection is reopened.
        StoreLock other;
        QVERIFY(StoreAccess::reopen(true));
        startRecorder();

        QTRY_VERIFY_WITH_TIMEOUT(recordedFiles().size() == 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(daemon->runningRecordings(), 0, 15000);
        QVERIFY(QDateTime::currentDateTime() <= end.addSecs(3));
        QCOMPARE(status(id), 0);
        QVERIFY(fileRows(id).isEmpty());
        QVERIFY(logCount(QStringLiteral("SQL zurueckgestellt: ")) >= 1);
        // Still "planned" in the row, but not started again: the store stays unwritable past
        // another pass of the due loop (every 5 s).
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() > end.addSecs(6), 10000);
        QCOMPARE(daemon->runningRecordings(), 0);
        QCOMPARE(recordedFiles().size(), 1);
        QCOMPARE(logCount(QStringLiteral("aufnahme starten...") + id), 1);

        QVERIFY(StoreAccess::reopen(false));
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 2, 5000);
        QCOMPARE(fileRows(id), recordedFiles());
        QCOMPARE(endTime(id), end.toString(kFormat));
    }

    // The window ended with a new recording folder still waiting for the store (kept for the next
    // start); the recorder goes on without a window: its next recording goes into that folder, and
    // the folder reaches the store and leaves the journal, whether the store is free or locked
    // through the recording.
    void recordsIntoAKeptFolder_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("store free") << false;
        QTest::newRow("store locked") << true;
    }
    void recordsIntoAKeptFolder()
    {
        QFETCH(bool, locked);
        const QString kept = folder + QStringLiteral("/Neu");
        QVERIFY(QDir().mkpath(kept));
        QVERIFY(!WaitingStoreWork::append(
                     QStringLiteral("setting"),
                     {{QStringLiteral("key"), QStringLiteral("re_getRecFolder")}, {QStringLiteral("value"), kept}})
                     .isEmpty());
        const QDateTime now = wholeSecondNow();
        const QDateTime end = now.addSecs(4);
        const QString id = addRecording(station, now.addSecs(1), end);
        StoreLock other;
        if (locked)
            QVERIFY(other.lock());
        startRecorder();

        QTRY_VERIFY2_WITH_TIMEOUT(recordedFiles().size() == 1, qPrintable(logTexts().join('\n')), 15000);
        QCOMPARE(QFileInfo(recordedFiles().at(0)).path(), kept);
        QTRY_COMPARE_WITH_TIMEOUT(daemon->runningRecordings(), 0, 15000);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(status(id), 2, 10000);
        QCOMPARE(fileRows(id), recordedFiles());
        QCOMPARE(TestSql::scalar(QStringLiteral("select value from sys_val where key = 're_getRecFolder'")).toString(),
                 kept);
        QTRY_VERIFY_WITH_TIMEOUT(WaitingStoreWork::pending(QStringLiteral("setting")).isEmpty(), 5000);
    }
};

HALVANA_TEST_MAIN_CORE(tst_lockedstorerecording)
#include "tst_lockedstorerecording.moc"
