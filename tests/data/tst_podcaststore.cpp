// Subscribed podcasts and their episodes in the store, in a process with no display: the copy
// of a new subscription with its logo, the refresh that keeps downloaded episodes, episode
// files, and the clean-up of episodes whose podcast is gone.
#include "data/Database.h"
#include "data/DetailModel.h"
#include "data/ImageManager.h"
#include "data/LogoBytes.h"
#include "data/PodcastUpdater.h"
#include "support/PortalTestCase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

namespace {
using TestSql::count;
using TestSql::exec;
using TestSql::scalar;

// The description is derived from the title, so "Folge 3" gets "Folge 3 mit Gästen". An entry
// carries no file and no size, which is why an episode stored from a list starts with an empty
// path and size 0.
QJsonObject episode(const QString& title, const QString& date, const QString& url)
{
    return QJsonObject{{"title", title}, {"date", date}, {"url", url}, {"description", title + " mit Gästen"}};
}

// A podcast's detail data, used both as the portal's reply and as a model row. episodeCount is
// taken from the array, so the count and the list cannot disagree: three episodes give the 3 later
// found in folgen_count.
QJsonObject podcast(int id, const QString& image, const QJsonArray& episodes, int ratingSum = 10, int ratingCount = 3)
{
    return QJsonObject{{"id", id},
                       {"name", QString("Wissen kompakt %1").arg(id)},
                       {"url", QString("https://example.org/feeds/%1").arg(id)},
                       {"image", image},
                       {"author", "Redaktion"},
                       {"description", "Geschichte, Kultur & Wissen"},
                       {"genres", "Wissen"},
                       {"rating_sum", ratingSum},
                       {"rating_count", ratingCount},
                       {"episodeCount", episodes.size()},
                       {"episodeList", QJsonObject{{"episode", episodes}}},
                       {"status", 0}};
}

// A copy of one episode row at the time of reading. It does not follow later changes in the store,
// so read again after each call under test.
struct Episode
{
    QString file;
    int listen;
    int mark;
    // 64 bits wide, because one test stores a size that does not fit into 32.
    qint64 size;
    QString title;
    QString date;
};

// Looks up by URL alone, without the podcast id. Keep the URLs within a test distinct across
// podcasts, or it is open which row comes back.
Episode readEpisode(const QString& url)
{
    QSqlQuery q;
    q.prepare("select datei_pfad, listen_count, mark_for_removal, enclosure_size, titel, datum from podcasts_folgen "
              "where enclosure_url = ?");
    // Bound instead of pasted into the text, because some test URLs contain quotes that would end
    // an SQL string early.
    q.addBindValue(url);
    // A failed query and a missing row give the same answer. The -1 values keep it apart from a
    // stored episode, whose counters start at 0.
    if (!q.exec() || !q.next())
        return {QStringLiteral("<none>"), -1, -1, -1, QString(), QString()};
    // Filled by position: the select list, these values and the struct's fields must keep the same
    // order.
    return {q.value(0).toString(),   q.value(1).toInt(),    q.value(2).toInt(),
            q.value(3).toLongLong(), q.value(4).toString(), q.value(5).toString()};
}

// The bytes a logo column holds while the real picture is still missing: the image returned for a
// URL that was never loaded, encoded as PNG. Tests compare against it to see whether the real logo
// has replaced it.
QByteArray defaultLogoPng()
{
    return LogoBytes::png(ImageManager::instance()->getImageFromHash(QStringLiteral("no such url")));
}
}

class tst_podcaststore : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;
    // Lives as long as the test object, not just for one test, so files stay behind between tests.
    // Use a different file name in each test.
    QTemporaryDir m_files;

    // The file is closed when f goes out of scope, so its content is written before the path
    // reaches the store. An existing file of that name is overwritten.
    QString writeFile(const QString& name)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("mp3");
        return path;
    }
    // Writes the row by SQL, past addPodcastToLocalPodcasts. Title "Alt", rating 1 and 1 and a
    // one-byte logo differ from what podcast() supplies, so an overwrite by the code under test
    // shows up.
    void subscribeRow(int id)
    {
        exec("insert into podcasts (id,folgen_count,url,title,description,homepage,channel_id,sprache_id,logo,"
             "creationtime,ratingsum,ratingcount,autor,genreText) values (?,0,'','Alt','','',0,0,x'00','',1,1,'','')",
             {id});
    }

private slots:
    void initTestCase()
    {
        // The cast gives null under a plain QCoreApplication. The logo code has to work that way:
        // QImage does without a GUI application, QPixmap would not.
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        QVERIFY(m_files.isValid());
        QVERIFY(startPortal());
    }
    void init()
    {
        resetPortal();
        // The store is replaced for every test, so db has to be taken anew here and pointers from
        // an earlier test must not be used.
        db = TestDatabase::fresh();
    }
    // Lets running lookups finish before the next test replaces the store; the limit is 10 seconds
    // instead of the macro's usual 5.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 10000); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // A new subscription: the podcast, its episodes (no file, size 0) and, once loaded, its logo.
    void subscriptionCopiesPodcastEpisodesAndLogo()
    {
        const QString logoUrl = portal().url("/images/podcasts/3301.png").toString();
        const QJsonArray episodes{episode("Folge 3", "2024-01-19", "https://example.org/3.mp3"),
                                  episode("Folge 2", "2024-01-18", "https://example.org/2.mp3"),
                                  episode("Folge 1", "2024-01-17", "https://example.org/1.mp3")};
        // Must be set before the updater is created, since creating it is all it takes to start
        // the request.
        setReply("getPodcastDetails", podcast(3301, logoUrl, episodes));

        // The updater deletes itself when it is done. The QPointer then turns null, which serves
        // as the sign of completion, so the test must not delete it.
        QPointer<PodcastUpdater> updater = new PodcastUpdater("3301");
        QTRY_VERIFY_WITH_TIMEOUT(updater.isNull(), 5000);

        QSqlQuery q;
        QVERIFY(q.exec("select id,folgen_count,url,title,description,homepage,channel_id,sprache_id,creationtime,"
                       "ratingsum,ratingcount,autor,genreText from podcasts"));
        QVERIFY(q.next());
        QCOMPARE(q.value("id").toInt(), 3301);
        QCOMPARE(q.value("folgen_count").toInt(), 3);
        // The reply's url ends up in homepage, while the url column stays empty.
        QCOMPARE(q.value("url").toString(), QString());
        QCOMPARE(q.value("title").toString(), QString("Wissen kompakt 3301"));
        QCOMPARE(q.value("description").toString(), QString("Geschichte, Kultur & Wissen"));
        QCOMPARE(q.value("homepage").toString(), QString("https://example.org/feeds/3301"));
        QCOMPARE(q.value("channel_id").toInt(), 0);
        QCOMPARE(q.value("ratingsum").toInt(), 10);
        QCOMPARE(q.value("ratingcount").toInt(), 3);
        QCOMPARE(q.value("autor").toString(), QString("Redaktion"));
        QCOMPARE(q.value("genreText").toString(), QString("Wissen"));
        // Exactly one podcast row was written.
        QVERIFY(!q.next());

        QCOMPARE(count("podcasts_folgen", "podcast_id = 3301"), 3);
        const Episode first = readEpisode("https://example.org/3.mp3");
        QCOMPARE(first.file, QString());
        QCOMPARE(first.size, qint64(0));
        QCOMPARE(first.listen, 0);
        QCOMPARE(first.mark, 0);
        QCOMPARE(first.title, QString("Folge 3"));
        QCOMPARE(first.date, QString("2024-01-19"));

        // The logo was not loaded at the subscription: the default first, the real one soon after.
        QTRY_VERIFY_WITH_TIMEOUT(scalar("select logo from podcasts where id = 3301").toByteArray() != defaultLogoPng(),
                                 5000);
        // Decoding the bytes proves that a picture was stored; differing from the default alone
        // would also hold for damaged data.
        QImage logo;
        QVERIFY(logo.loadFromData(scalar("select logo from podcasts where id = 3301").toByteArray()));
        QCOMPARE(logo.size(), QSize(32, 32));
    }

    // The logo arrives while the other process holds the store locked (past the store's busy
    // wait): its tries give way at once instead of holding the thread, and the first try after
    // the lock is gone stores it.
    void logoStoredAfterLock()
    {
        const QString logoUrl = portal().url("/images/podcasts/3303.png").toString();
        DetailModel<podcastDataModel> model;
        // Stored directly, without an updater. The next line reads before the event loop runs
        // again, so the loaded logo cannot have arrived and the default must be there.
        db->addPodcastToLocalPodcasts(model.append(podcast(3303, logoUrl, QJsonArray{})));
        QCOMPARE(scalar("select logo from podcasts where id = 3303").toByteArray(), defaultLogoPng());

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer since;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(20);
        // restart() returns the milliseconds since the previous tick. A free event loop gives
        // about 20; a try that blocked the thread for 5 seconds would give about 5000 and break
        // the 2000 limit below.
        connect(&tick, &QTimer::timeout, [&] { longestGap = qMax(longestGap, since.restart()); });
        bool released = false;
        // Released from the event loop: a try that holds the thread holds the lock too.
        QTimer::singleShot(1000, [&] { released = other.release(); });
        since.start();
        tick.start();
        // The limit is far above the 1 second until release, so a blocked loop still gets to the
        // gap check, which reports how long it stood still.
        QTRY_VERIFY_WITH_TIMEOUT(released, 20000);
        tick.stop();
        QVERIFY2(longestGap < 2000, qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
        QTRY_VERIFY_WITH_TIMEOUT(scalar("select logo from podcasts where id = 3303").toByteArray() != defaultLogoPng(),
                                 5000);
    }

    // The updater waits for its own podcast and ignores answers about others.
    void updaterIgnoresOtherPodcasts()
    {
        setReply("getPodcastDetails", podcast(3302, QString(), QJsonArray{episode("Eins", "2024-02-01", "u:1")}));
        // Holds back the answer for 3302, so the only answer the updater can see for now is the
        // one about 3301.
        fault("getPodcastDetails", "hold");
        QPointer<PodcastUpdater> updater = new PodcastUpdater("3302");
        subscribeRow(3301);
        db->getLocalPodcastDetails("3301"); // answers at once, about another podcast
        // Gives an updater that wrongly reacted time to store something and delete itself; without
        // turning the event loop the two checks below would prove little.
        QTest::qWait(300);
        QVERIFY(!updater.isNull());
        QCOMPARE(count("podcasts", "id = 3302"), 0);
        releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(updater.isNull(), 5000);
        QCOMPARE(count("podcasts", "id = 3302"), 1);
        QCOMPARE(count("podcasts_folgen", "podcast_id = 3302"), 1);
    }

    // A podcast already stored stays as it was; the rating is not rewritten.
    void subscribingAgainChangesNothing()
    {
        subscribeRow(77);
        DetailModel<podcastDataModel> model;
        // Rating 50 and 9 against the stored 1 and 1. The index is only valid while its model
        // exists, so the model has to outlive the call.
        db->addPodcastToLocalPodcasts(model.append(podcast(77, QString(), QJsonArray{}, 50, 9)));
        QCOMPARE(scalar("select title from podcasts where id = 77").toString(), QString("Alt"));
        QCOMPARE(scalar("select ratingsum from podcasts where id = 77").toInt(), 1);
        QCOMPARE(scalar("select ratingcount from podcasts where id = 77").toInt(), 1);
        QCOMPARE(count("podcasts"), 1);
    }

    // The recorder's refresh: dropped and undownloaded episodes go, downloaded ones stay, and
    // another podcast's marks (left by a store cut short) are not this refresh's to delete.
    void refreshKeepsDownloadedEpisodes()
    {
        // The order of a refresh: mark the podcast's episodes, add every episode still listed,
        // which clears its mark, then delete what is still marked. Here B and C get marked, B is
        // listed again and D is new, so only C goes.
        subscribeRow(5);
        const QString file = writeFile("a.mp3");
        db->addPodcastFolge(5, "A", "", "2024-01-01", "u:a", file, 1000);
        db->addPodcastFolge(5, "B", "", "2024-01-02", "u:b", QString(), 0);
        db->addPodcastFolge(5, "C", "", "2024-01-03", "u:c", QString(), 0);
        db->addPodcastFolge(6, "Other podcast", "", "2024-01-03", "u:other", QString(), 0);
        exec("update podcasts_folgen set mark_for_removal = 1 where podcast_id = 6");

        DetailModel<podcastDataModel> model;
        const QModelIndex fresh = model.append(podcast(5, QString(), QJsonArray{}));
        // Podcast 5 is already stored, so this call leaves its row alone.
        db->addPodcastToLocalPodcasts(fresh);
        db->markPodcastfolgenAsOld(fresh);
        QCOMPARE(readEpisode("u:a").mark, 0); // downloaded: never marked
        QCOMPARE(readEpisode("u:b").mark, 1);
        db->addPodcastFolge(5, "B neu", "", "2024-02-02", "u:b", QString(), 0);
        db->addPodcastFolge(5, "D", "", "2024-01-04", "u:d", QString(), 0);
        // Returns the number of deleted episodes. The marked episode of podcast 6 is not counted,
        // because the deletion is limited to the given podcast.
        QCOMPARE(db->deleteOldPodcastfolgen("5"), 1);

        QCOMPARE(readEpisode("u:a").file, file);
        QCOMPARE(readEpisode("u:b").mark, 0);
        QCOMPARE(readEpisode("u:b").title, QString("B")); // a stored episode keeps its texts
        QCOMPARE(readEpisode("u:c").file, QString("<none>"));
        QCOMPARE(readEpisode("u:d").listen, 0);
        QCOMPARE(readEpisode("u:other").mark, 1);
        // A, B and D of podcast 5 and the one of podcast 6.
        QCOMPARE(count("podcasts_folgen"), 4);
        QVERIFY(QFile::exists(file));
    }

    void addEpisode_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expectedFile");
        QTest::addColumn<qint64>("expectedSize");
        QTest::newRow("new, from a list") << false << QString() << QString() << qint64(0);
        QTest::newRow("new, downloaded") << false << "/p/x.mp3"
                                         << "/p/x.mp3" << qint64(4096);
        // For a stored episode only the path is taken over: 4096 is passed in, yet the size stays
        // 0.
        QTest::newRow("stored, download lands") << true << "/p/x.mp3"
                                                << "/p/x.mp3" << qint64(0);
        QTest::newRow("stored, listed again") << true << QString() << QString() << qint64(0);
    }
    void addEpisode()
    {
        QFETCH(bool, stored);
        QFETCH(QString, file);
        QFETCH(QString, expectedFile);
        QFETCH(qint64, expectedSize);
        // Holds both kinds of quotes, so a statement put together from text would fail or miss the
        // row.
        const QString url = "https://example.org/it's \"quoted\".mp3";
        if (stored) {
            db->addPodcastFolge(9, "Erst", "", "2024-01-01", url, QString(), 0);
            // Marked beforehand, so the mark of 0 checked below shows that adding the episode
            // again clears it.
            exec("update podcasts_folgen set mark_for_removal = 1");
        }
        db->addPodcastFolge(9, "Zweit", "", "2024-03-03", url, file, file.isEmpty() ? 0 : 4096);
        const Episode e = readEpisode(url);
        QCOMPARE(e.file, expectedFile);
        QCOMPARE(e.size, expectedSize);
        QCOMPARE(e.mark, 0);
        QCOMPARE(e.listen, 0);
        QCOMPARE(e.title, stored ? QString("Erst") : QString("Zweit"));
        QCOMPARE(count("podcasts_folgen"), 1);
    }

    // The download workers hand their files over through the store's download interface, queued
    // to its thread; a size above 32 bits arrives whole.
    void downloadsReachTheStore()
    {
        DownloadStore* store = db;
        QMetaObject::invokeMethod(
            store,
            [store] {
                // 5 << 32 is 21474836480. Its lower 32 bits are all zero, so a size cut to 32 bits
                // anywhere on the way would arrive as 0.
                store->addPodcastFolge(12, "Titel", "Text", "2024-05-01", "u:queued", "/p/queued.mp3", qint64(5) << 32);
                store->saveRecordingAsLokal("4242", "/rec/4242.mp3");
            },
            Qt::QueuedConnection);
        // Still empty, because a queued call runs only once the event loop turns, which first
        // happens in the wait below.
        QCOMPARE(count("podcasts_folgen"), 0);
        QTRY_COMPARE(count("podcasts_folgen"), 1);
        QTRY_COMPARE(count("localRecording_files"), 1);
        QCOMPARE(readEpisode("u:queued").file, QString("/p/queued.mp3"));
        QCOMPARE(readEpisode("u:queued").size, qint64(5) << 32);
        QCOMPARE(db->getRecordingFilesFromCloudRecording("4242"), QStringList{"/rec/4242.mp3"});
    }

    // Deleting a downloaded episode's file: the row stays, counted as heard once more; only a
    // regular file is removed.
    void removeEpisodeFile()
    {
        const QString file = writeFile("folge.mp3");
        db->addPodcastFolge(4, "F", "", "2024-01-01", "u:f", file, 10);
        // The podcast matches but the URL does not, so neither file nor row may change.
        db->removePodcastFolge("4", "u:none"); // no row: nothing
        QVERIFY(QFile::exists(file));
        db->removePodcastFolge("4", "u:f");
        QVERIFY(!QFile::exists(file));
        QCOMPARE(readEpisode("u:f").file, QString());
        QCOMPARE(readEpisode("u:f").listen, 1);

        const QString target = writeFile("ziel.txt");
        const QString link = m_files.filePath("folge-link.mp3");
        // The stored path is a link to a file that does not belong to the episode. Both the link
        // and its target have to survive.
        QVERIFY(QFile::link(target, link));
        db->addPodcastFolge(4, "L", "", "2024-01-01", "u:l", link, 10);
        db->removePodcastFolge("4", "u:l");
        // Asks for the link itself; QFile::exists would follow it and report on the target.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(target));
        // The path is cleared even though nothing was removed from disk.
        QCOMPARE(readEpisode("u:l").file, QString());

        // Counts by URL alone: the removal above brought the count from 0 to 1, this makes it 2.
        db->increasePodcastFolgeListenCount("u:f");
        QCOMPARE(readEpisode("u:f").listen, 2);
    }

    // Unsubscribing keeps the episodes until the clean-up, which removes exactly those of
    // podcasts no longer stored, whatever their URLs hold.
    void unsubscribeAndCleanup()
    {
        subscribeRow(1);
        subscribeRow(2);
        const QString gone1 = writeFile("gone1.mp3");
        const QString kept = writeFile("kept.mp3");
        db->addPodcastFolge(1, "Quote", "", "2024-01-01", "http://x/it's.mp3", gone1, 1);
        // Pasted into a where clause, this URL would make the condition true for every row and
        // take the episodes of podcast 2 along.
        db->addPodcastFolge(1, "Inject", "", "2024-01-01", "x' or '1'='1", QString(), 0);
        db->addPodcastFolge(2, "Stays", "", "2024-01-01", "http://x/its.mp3", kept, 1);
        // This URL and the one before it are what "it's" becomes when its quote is doubled or
        // dropped. Such a mix-up while deleting podcast 1's episodes would hit these rows.
        db->addPodcastFolge(2, "Stays too", "", "2024-01-01", "http://x/it''s.mp3", QString(), 0);

        DetailModel<podcastDataModel> model;
        // Has to listen before the removal, since the signal is expected during the call.
        QSignalSpy changed(db, &Database::localPodcastChanged);
        db->removePodcastFromLocalPodcasts(model.append(podcast(1, QString(), QJsonArray{})));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(count("podcasts", "id = 1"), 0);
        QCOMPARE(count("podcasts_folgen", "podcast_id = 1"), 2);

        // Goes by the missing podcasts row, so it has to follow the removal. Downloaded files are
        // deleted together with their rows.
        db->cleanupPodcastfolgen();
        QCOMPARE(count("podcasts_folgen", "podcast_id = 1"), 0);
        QCOMPARE(count("podcasts_folgen", "podcast_id = 2"), 2);
        QVERIFY(!QFile::exists(gone1));
        QVERIFY(QFile::exists(kept));
    }
};

// Supplies the main function with an application object that is not a QGuiApplication, as
// initTestCase checks.
HALVANA_TEST_MAIN_CORE(tst_podcaststore)
#include "tst_podcaststore.moc"
