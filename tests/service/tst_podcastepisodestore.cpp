// One podcast's episode list stored while the other process holds the store locked, while it
// wants the lock, while a statement or a commit fails, and after a store of another podcast was
// cut short: the event loop keeps turning, the other process gets in between slices, every
// listed episode ends stored with its listen count, and the delete of vanished episodes touches
// only the podcast being stored.
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/DetailModel.h"
#include "data/LogoBytes.h"
#include "data/podcastDataModel.h"
#include "service/PodcastEpisodeStore.h"
#include "support/RecorderLog.h"
#include "support/StoreFaults.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>

namespace {
using TestSql::exec;
using TestSql::scalar;

QString episodeUrl(int podcast, int i)
{
    return QStringLiteral("https://feed.example/%1/%2.mp3").arg(podcast).arg(i);
}

// The portal's details of a podcast listing episodes first..last.
QJsonObject details(int id, int first, int last)
{
    QJsonArray episodes;
    for (int i = first; i <= last; ++i)
        episodes.append(QJsonObject{{"title", QStringLiteral("Folge %1").arg(i)},
                                    {"date", "2024-01-20"},
                                    {"url", episodeUrl(id, i)},
                                    {"description", "Gespräch"}});
    return QJsonObject{{"id", id},
                       {"name", QStringLiteral("Podcast %1").arg(id)},
                       {"episodeCount", episodes.size()},
                       {"episodeList", QJsonObject{{"episode", episodes}}},
                       {"status", 0}};
}

// An episode stored before, as a listener left it.
void stored(int podcast, const QString& url, int listened, const QString& file = QString(""), int mark = 0)
{
    QVERIFY(exec("insert into podcasts_folgen (podcast_id,titel,description,enclosure_url,enclosure_size,datei_pfad,"
                 "listen_count,datum,mark_for_removal) values (?,'Vorher','',?,0,?,?,'2024-01-01',?)",
                 {podcast, url, file, listened, mark}));
}

int episodes(int podcast, const QSqlDatabase& db = QSqlDatabase::database())
{
    return scalar("select count(*) from podcasts_folgen where podcast_id = ?", {podcast}, db).toInt();
}

// -1 when the episode is gone.
int listened(const QString& url)
{
    const QVariant v = scalar("select listen_count from podcasts_folgen where enclosure_url = ?", {url});
    return v.isValid() ? v.toInt() : -1;
}

int marked()
{
    return scalar("select count(*) from podcasts_folgen where mark_for_removal <> 0").toInt();
}

int logCount(const QString& start)
{
    int n = 0;
    for (const QString& text : RecorderLog::logTexts())
        n += text.startsWith(start) ? 1 : 0;
    return n;
}
}

class tst_podcastepisodestore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DetailModel<podcastDataModel> m_details;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        PlayerDaemonBase::setLogFilePath(m_dir.filePath("daemon.log"));
        // The default logo is decoded and encoded once per process (a second or more on a busy
        // machine), as a running recorder has long done: not a stall of the store.
        QVERIFY(!LogoBytes::png(LogoBytes::cached(QString())).isEmpty());
    }
    void init()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
    }
    void cleanup() { PodcastEpisodeStore::setSliceMs(50); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // The other process holds the store locked (past the store's 5 s busy wait) when the store
    // starts and for a while after: the slices give way at once, so a timer every 20 ms keeps
    // firing, nothing is written meanwhile, and once the lock is gone every episode is stored,
    // the listened ones keep their counts and the vanished one goes.
    void heldLockKeepsTheLoopTurning()
    {
        const int count = 3000;
        stored(7, episodeUrl(7, 10), 3);
        stored(7, episodeUrl(7, 2999), 5);
        stored(7, episodeUrl(7, 5000), 0); // no longer listed
        QCOMPARE(Database::busyTimeoutMs(), 5000);

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer since;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(20);
        connect(&tick, &QTimer::timeout, [&] { longestGap = qMax(longestGap, since.restart()); });
        int storedWhileLocked = -1;
        bool released = false;
        // Released from the event loop: a store that holds the thread holds the lock too.
        QTimer::singleShot(1500, [&] {
            storedWhileLocked = episodes(7);
            released = other.release();
        });

        PodcastEpisodeStore store(m_details.append(details(7, 0, count - 1)));
        QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
        since.start();
        tick.start();
        store.start();
        QVERIFY(finished.wait(60000));
        tick.stop();
        longestGap = qMax(longestGap, since.elapsed());

        QVERIFY2(longestGap < 2000, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
        QVERIFY(released);
        QCOMPARE(storedWhileLocked, 3);
        QCOMPARE(logCount("podcast (Podcast 7) wird spaeter weiter gespeichert"), 1);
        QCOMPARE(episodes(7), count);
        QCOMPARE(listened(episodeUrl(7, 10)), 3);
        QCOMPARE(listened(episodeUrl(7, 2999)), 5);
        QCOMPARE(listened(episodeUrl(7, 5000)), -1);
        QCOMPARE(marked(), 0);
        QVERIFY(RecorderLog::logTexts().contains("gefunden (Podcast 7) 3000 folgen, davon 2998 neu, 1 alte gelöscht"));
    }

    // The other process wants the write lock, three times, while a long list is being stored:
    // each time it gets it between two slices, in the time its busy wait looks again, not once
    // the whole list is in.
    void otherWriterGetsInBetweenSlices()
    {
        const int count = 20000;
        const int turns = 3;
        // Many short slices: back to back, even those left the other side hardly a moment to get in.
        PodcastEpisodeStore::setSliceMs(5);
        std::atomic<bool> finishedFlag{false};
        std::atomic<int> turnsIn{0};
        std::atomic<int> storedWhenIn{-1};
        std::atomic<qint64> longestWait{0};
        QThread* other = QThread::create([&] {
            StoreLock lock(QStringLiteral("halvana_test_writer"));
            const QSqlDatabase own = QSqlDatabase::database(QStringLiteral("halvana_test_writer"), false);
            auto storedNow = [&own] { return episodes(7, own); };
            int before = 0;
            for (int turn = 0; turn < turns; ++turn) {
                // A slice of the store since the last turn: it is under way.
                while (storedNow() <= before && !finishedFlag)
                    QThread::msleep(2);
                QElapsedTimer wait;
                wait.start();
                const bool in = lock.lock();
                longestWait = qMax(longestWait.load(), wait.elapsed());
                storedWhenIn = before = storedNow();
                lock.release();
                if (!in || before >= count)
                    return;
                turnsIn = turn + 1;
            }
        });

        PodcastEpisodeStore store(m_details.append(details(7, 0, count - 1)));
        QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
        connect(&store, &PodcastEpisodeStore::finished, [&] { finishedFlag = true; });
        other->start();
        store.start();
        QVERIFY(finished.wait(60000));
        QVERIFY(other->wait(30000));
        delete other;

        QVERIFY2(turnsIn == turns, qPrintable(QStringLiteral("in %1 times before the end, the last after %2 of %3 "
                                                             "episodes; the longest wait %4 ms")
                                                  .arg(turnsIn.load())
                                                  .arg(storedWhenIn.load())
                                                  .arg(count)
                                                  .arg(longestWait.load())));
        QCOMPARE(episodes(7), count);
        QCOMPARE(marked(), 0);
    }

    // A listed episode's insert or the commit of its slice fails (once, or several times): the
    // slice keeps nothing and is tried again from its first episode, so every listed episode
    // ends stored, a listened one keeps its count, and only the vanished one goes.
    void failedSliceRetried_data()
    {
        QTest::addColumn<int>("statements");
        QTest::addColumn<int>("commits");
        QTest::newRow("failed insert") << 1 << 0;
        QTest::newRow("failed commit") << 0 << 1;
        QTest::newRow("both, three times each") << 3 << 3;
    }
    void failedSliceRetried()
    {
        QFETCH(int, statements);
        QFETCH(int, commits);
        const int count = 400;
        const QString listenedUrl = episodeUrl(7, 200);
        stored(7, listenedUrl, 4);
        stored(7, episodeUrl(7, 9000), 0);                                 // no longer listed
        stored(7, episodeUrl(7, 9001), 0, m_dir.filePath("behalten.mp3")); // no longer listed, downloaded
        QVERIFY(StoreFaults::install(listenedUrl, statements, commits));
        // Several slices, so the failing one is not the first.
        PodcastEpisodeStore::setSliceMs(1);

        PodcastEpisodeStore store(m_details.append(details(7, 0, count - 1)));
        QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
        store.start();
        QVERIFY(finished.wait(60000));

        QCOMPARE(StoreFaults::state().failedStatements, statements);
        QCOMPARE(StoreFaults::state().failedCommits, commits);
        QCOMPARE(listened(listenedUrl), 4);
        QCOMPARE(episodes(7), count + 1);
        for (int i = 0; i < count; ++i)
            QVERIFY2(listened(episodeUrl(7, i)) >= 0, qPrintable(episodeUrl(7, i)));
        QCOMPARE(listened(episodeUrl(7, 9000)), -1);
        QCOMPARE(listened(episodeUrl(7, 9001)), 0);
        QCOMPARE(marked(), 0);
        QCOMPARE(logCount("podcast (Podcast 7) wird spaeter weiter gespeichert"), 1);
        QVERIFY(RecorderLog::logTexts().contains("gefunden (Podcast 7) 400 folgen, davon 399 neu, 1 alte gelöscht"));
    }

    // A store of podcast 7 was killed between two slices: its episodes stay marked. A later
    // store of podcast 8 leaves them all, their listen counts kept; the next store of podcast 7
    // deletes only what its list no longer names.
    void cutShortMarksKeepOtherPodcasts()
    {
        stored(7, episodeUrl(7, 1), 2, QString(""), 1);
        stored(7, episodeUrl(7, 2), 6, QString(""), 1);
        stored(7, episodeUrl(7, 3), 0, QString(""), 1);
        stored(8, episodeUrl(8, 9), 1);

        {
            PodcastEpisodeStore store(m_details.append(details(8, 0, 4)));
            QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
            store.start();
            QVERIFY(finished.count() == 1 || finished.wait(20000));
        }
        QCOMPARE(listened(episodeUrl(7, 1)), 2);
        QCOMPARE(listened(episodeUrl(7, 2)), 6);
        QCOMPARE(listened(episodeUrl(7, 3)), 0);
        QCOMPARE(listened(episodeUrl(8, 9)), -1);
        QCOMPARE(episodes(8), 5);

        {
            PodcastEpisodeStore store(m_details.append(details(7, 1, 2)));
            QSignalSpy finished(&store, &PodcastEpisodeStore::finished);
            store.start();
            QVERIFY(finished.count() == 1 || finished.wait(20000));
        }
        QCOMPARE(listened(episodeUrl(7, 1)), 2);
        QCOMPARE(listened(episodeUrl(7, 2)), 6);
        QCOMPARE(listened(episodeUrl(7, 3)), -1);
        QCOMPARE(marked(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_podcastepisodestore)
#include "tst_podcastepisodestore.moc"
