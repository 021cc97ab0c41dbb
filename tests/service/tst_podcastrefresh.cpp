// The recorder's podcast cycle against the portal simulator and the file server, with the
// clock set: pages of subscribed podcasts, details stored with their episodes, vanished
// episodes, podcasts whose details failed, the download modes, and a cycle that starts while
// the previous one still waits for a download.
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/podcastManager.h"
#include "data/settingsBase.h"
#include "service/PlayerDaemon.h"
#include "service/PodcastEpisodeStore.h"
#include "service/PodcastRefresh.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TestServer.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {
// How long a test waits for what one step needs (a cycle, a store, a download): room for a slow
// two-core machine beside other work, no figure under test (on such a machine the store of
// 20,000 episodes alone took most of a minute).
constexpr int kRoomMs = 180000;

using TestSql::at;
using TestSql::exec;
using TestSql::scalar;

struct Ep
{
    QString title;
    QString date;
    QString path; // on the file server
};

// The catalogue the portal answers "getPodcastDetails" from, by id.
const QList<QPair<int, QList<Ep>>>& catalogue()
{
    static const QList<QPair<int, QList<Ep>>> c{
        {101,
         {{"Alpha 3", "2024-01-20", "/gen/1013.mp3"},
          {"Alpha 2", "2024-01-19", "/gen/1012.mp3"},
          {"Alpha 1", "2024-01-18", "/gen/1011.mp3"}}},
        {102, {{"Beta 2", "2024-01-20", "/gen/1022.mp3"}, {"Beta 1", "2024-01-19", "/gen/1021.mp3"}}},
        {103, {{"Gamma 1", "2024-01-20", "/gen/1031.mp3"}}},
        // Its details name it "106.0".
        {106, {{"Delta 1", "2024-01-20", "/gen/1061.mp3"}}},
        // The newest comes slowly (20 pieces of 1000 bytes, 0.15 s apart).
        {105,
         {{"Langsam 2", "2024-01-20", "/gen/20000.mp3?slow=0.15&chunk=1000"},
          {"Langsam 1", "2024-01-19", "/gen/1051.mp3"}}},
    };
    return c;
}

QString name(int id)
{
    return QStringLiteral("Podcast %1").arg(id);
}
}

class tst_podcastrefresh : public PortalTestCase
{
    Q_OBJECT

    TestServer m_files{QStringLiteral("file_server.py")};
    QTemporaryDir m_dir;
    QString m_log;

    QString url(const QString& path) const { return m_files.url().toString() + path; }

    // The portal's fixtures: the shipped ones, with podcast details answered by id.
    bool writeFixtures(const QString& folder)
    {
        const QDir shipped(TestEnv::sourceDir() + "/tools/portal_fixtures");
        for (const QString& f : shipped.entryList({"*.json"}, QDir::Files)) {
            if (!QFile::copy(shipped.filePath(f), folder + "/" + f))
                return false;
        }
        QJsonArray replies;
        for (const auto& p : catalogue()) {
            QJsonArray episodes;
            for (const Ep& e : p.second)
                episodes.append(QJsonObject{{"title", e.title},
                                            {"date", e.date},
                                            {"url", url(e.path)},
                                            {"description", e.title + " mit Gästen"}});
            replies.append(
                QJsonObject{{"match", QJsonObject{{"id", QString::number(p.first)}}},
                            {"reply", QJsonObject{{"status", 0},
                                                  {"id", p.first == 106 ? QJsonValue("106.0") : QJsonValue(p.first)},
                                                  {"name", name(p.first)},
                                                  {"author", "Redaktion"},
                                                  {"description", "Wissen"},
                                                  {"episodeCount", episodes.size()},
                                                  {"episodeList", QJsonObject{{"episode", episodes}}}}}});
        }
        const QJsonObject details{{"actionName", "getPodcastDetails"},
                                  {"road", "direct"},
                                  {"request", QJsonObject{{"id", "text"}}},
                                  {"reply", QJsonObject{{"status", 1}}},
                                  {"replies", replies}};
        QFile out(folder + "/getPodcastDetails.json");
        QFile::remove(out.fileName());
        return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(details).toJson()) > 0;
    }

    // The subscribed podcasts on the portal, as pages of ids.
    void subscribed(const QList<QList<int>>& pages)
    {
        int total = 0;
        for (const auto& p : pages)
            total += p.size();
        for (int i = 0; i < pages.size(); ++i) {
            QJsonArray list;
            for (int id : pages.at(i))
                list.append(QJsonObject{{"id", id}, {"name", name(id)}});
            const QJsonObject reply{{"status", 0}, {"total", total}, {"podcastList", QJsonObject{{"podcast", list}}}};
            setReply("getFavoritePodcasts", reply, i + 1);
        }
    }
    QJsonObject downloads() { return QJsonDocument::fromJson(m_files.get("/control/counts")).object(); }
    // Paths fetched from the file server, in order.
    QStringList fetched()
    {
        QStringList out;
        for (const QJsonValue& r : QJsonDocument::fromJson(m_files.get("/control/requests")).array())
            out << r.toObject().value("path").toString();
        return out;
    }

    // A subscribed podcast stored before the cycle, with episodes (title, file, listen count).
    void stored(int id, const QList<std::tuple<QString, QString, QString, int>>& episodes)
    {
        QVERIFY(
            exec("insert into podcasts (id,folgen_count,url,title,description,homepage,channel_id,sprache_id,logo,"
                 "creationtime,ratingsum,ratingcount,autor,genreText) values (?,0,'',?,'','',0,0,x'00','',0,0,'','')",
                 {id, name(id)}));
        for (const auto& e : episodes) {
            QVERIFY(exec("insert into podcasts_folgen (podcast_id,titel,description,enclosure_url,enclosure_size,"
                         "datei_pfad,listen_count,datum,mark_for_removal) values (?,?,'',?,0,?,?,'2024-01-01',0)",
                         {id, std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<3>(e)}));
        }
    }
    QString fileOf(const QString& path)
    {
        return scalar("select datei_pfad from podcasts_folgen where enclosure_url = ?", {url(path)}).toString();
    }
    int episodes(int podcast)
    {
        return scalar("select count(*) from podcasts_folgen where podcast_id = ?", {podcast}).toInt();
    }

    QStringList log()
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QString t = QString(l).remove('\r');
            lines << t.section(' ', 1); // without the time
        }
        return lines;
    }

    // One whole cycle; true when the download walk ended in time.
    bool runCycle(PodcastRefresh& refresh, int timeoutMs = kRoomMs)
    {
        QSignalSpy ended(&refresh, &PodcastRefresh::downloadWalkEnded);
        refresh.startCycle();
        return ended.wait(timeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_files.start(), qPrintable(m_files.errorText()));
        const QString fixtures = m_dir.filePath("portal");
        QVERIFY(QDir().mkpath(fixtures));
        QVERIFY(writeFixtures(fixtures));
        QVERIFY(startPortal({"--fixtures", fixtures}));
        m_log = m_dir.filePath("daemon.log");
        PlayerDaemonBase::setLogFilePath(m_log);
        PodcastRefresh::setStepMs(20);
    }
    void init()
    {
        resetPortal();
        m_files.get("/control/reset");
        TestDatabase::fresh();
        const QString folder = m_dir.filePath(QString("podcasts-%1").arg(QTest::currentTestFunction()));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        settingsBase::setPodcastFolder(folder);
        settingsBase::setAutodownloadPodcast(0);
        QFile::remove(m_log);
        Clock::freezeAt(at("20240121120000"));
    }
    void cleanup()
    {
        Clock::setNow(QDateTime());
        PodcastRefresh::setDetailWaitSteps(120);
        PodcastEpisodeStore::setSliceMs(50);
    }

    // Three podcasts on two pages: the details are asked only once the second page is in; each
    // is stored with its episodes; mode 1 then fetches the newest episode of each.
    void twoPagesRefreshed()
    {
        subscribed({{101, 102}, {103}});
        settingsBase::setAutodownloadPodcast(1);
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));

        const QJsonArray pages = requests("getFavoritePodcasts");
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(1).toObject().value("json").toObject().value("page").toInt(), 2);
        const QJsonArray details = requests("getPodcastDetails");
        QCOMPARE(details.size(), 3);
        const int lastPage = pages.at(1).toObject().value("seq").toInt();
        QStringList asked;
        for (const QJsonValue& d : details) {
            QVERIFY(d.toObject().value("seq").toInt() > lastPage);
            asked << d.toObject().value("json").toObject().value("id").toString();
        }
        QCOMPARE(asked, (QStringList{"101", "102", "103"}));

        QCOMPARE(scalar("select count(*) from podcasts").toInt(), 3);
        QCOMPARE(episodes(101), 3);
        QCOMPARE(episodes(102), 2);
        QCOMPARE(episodes(103), 1);
        QCOMPARE(scalar("select datum from podcasts_folgen where enclosure_url = ?", {url("/gen/1012.mp3")}).toString(),
                 QString("2024-01-19"));
        QCOMPARE(scalar("select titel from podcasts_folgen where enclosure_url = ?", {url("/gen/1012.mp3")}).toString(),
                 QString("Alpha 2"));

        QCOMPARE(fetched(), (QStringList{"/gen/1013.mp3", "/gen/1022.mp3", "/gen/1031.mp3"}));
        for (const QString p : {"/gen/1013.mp3", "/gen/1022.mp3", "/gen/1031.mp3"})
            QVERIFY2(QFile::exists(fileOf(p)), qPrintable(p + " -> " + fileOf(p)));

        const QStringList lines = log();
        const QStringList expected{"alle podcasts gelesen, nun aktualisieren...",
                                   "hole infos für Podcast: 101 Podcast 101",
                                   "alle alte folgen loeschen",
                                   "gefunden (Podcast 101) 3 folgen, davon 3 neu, 0 alte gelöscht",
                                   "hole infos für Podcast: 102 Podcast 102",
                                   "gefunden (Podcast 102) 2 folgen, davon 2 neu, 0 alte gelöscht",
                                   "podcasts aktualisiert...nun folgen prüfen"};
        int from = 0;
        for (const QString& e : expected) {
            const int i = lines.indexOf(e, from);
            QVERIFY2(i >= 0, qPrintable("missing or out of order: " + e + "\n" + lines.join('\n')));
            from = i + 1;
        }
        // One line per podcast, none per episode.
        QCOMPARE(lines.filter("gefunden (").size(), 3);
    }

    // An episode gone from the feed goes unless it has a file; known episodes keep their state.
    void vanishedEpisodes()
    {
        subscribed({{101}});
        stored(101, {{"Alt ohne Datei", url("/gen/9001.mp3"), "", 0},
                     {"Alt mit Datei", url("/gen/9002.mp3"), m_dir.filePath("alt.mp3"), 0},
                     {"Alpha 2", url("/gen/1012.mp3"), "", 4}});
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        QCOMPARE(scalar("select count(*) from podcasts_folgen where enclosure_url = ?", {url("/gen/9001.mp3")}).toInt(),
                 0);
        QCOMPARE(fileOf("/gen/9002.mp3"), m_dir.filePath("alt.mp3"));
        QCOMPARE(
            scalar("select listen_count from podcasts_folgen where enclosure_url = ?", {url("/gen/1012.mp3")}).toInt(),
            4);
        QCOMPARE(scalar("select count(*) from podcasts_folgen where mark_for_removal <> 0").toInt(), 0);
        QCOMPARE(episodes(101), 4); // three from the feed, one kept for its file
        QVERIFY2(log().contains("gefunden (Podcast 101) 3 folgen, davon 2 neu, 1 alte gelöscht"),
                 qPrintable(log().join('\n')));
    }

    // A podcast whose details failed keeps what is stored and is not downloaded this cycle;
    // the others go on.
    void failedDetailsSkipped_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("HTTP 500") << "http500";
        QTest::newRow("connection closed") << "close";
    }

    void failedDetailsSkipped()
    {
        QFETCH(QString, fault);
        subscribed({{101}});
        stored(101, {{"Alt", url("/gen/9001.mp3"), "", 0}, {"Älter", url("/gen/9003.mp3"), "", 0}});
        PortalTestCase::fault("getPodcastDetails", fault);
        settingsBase::setAutodownloadPodcast(2);
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        QCOMPARE(requests("getPodcastDetails").size(), 1);
        QCOMPARE(episodes(101), 2);
        QCOMPARE(scalar("select count(*) from podcasts_folgen where mark_for_removal <> 0").toInt(), 0);
        QCOMPARE(fetched(), QStringList());
        QVERIFY(log().contains("keine Infos für Podcast: 101"));
    }

    // The answer to a podcast's own request counts however its id is spelt: the walk takes it at
    // once (a wait for another answer would outlast the test) and stores the podcast.
    void detailsWithTheIdSpeltAnotherWay()
    {
        subscribed({{106, 101}});
        settingsBase::setAutodownloadPodcast(1);
        PodcastRefresh::setDetailWaitSteps(1000000);
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        QCOMPARE(requests("getPodcastDetails").size(), 2);
        QCOMPARE(episodes(106), 1);
        QCOMPARE(scalar("select count(*) from podcasts where id = 106").toInt(), 1);
        QVERIFY(QFile::exists(fileOf("/gen/1061.mp3")));
        QVERIFY(!log().contains("keine Infos für Podcast: 106"));
        QCOMPARE(episodes(101), 3);
    }

    // Cycle after cycle the store's detail models keep one row per podcast: each lookup after the
    // cycle's cache clear replaces the podcast's row, so a recorder running for weeks stays flat.
    void detailRowsStayOnePerPodcast()
    {
        subscribed({{101, 102, 103}});
        settingsBase::setAutodownloadPodcast(1);
        PodcastRefresh refresh(true);
        QModelIndex local;
        for (int cycle = 0; cycle < 4; ++cycle) {
            QVERIFY(runCycle(refresh));
            // Looked up as the download manager or the window does, after the cycle's cache clear.
            for (const char* id : {"101", "102", "103"})
                local = Database::instance()->getLocalPodcastDetails(QString::fromLatin1(id));
        }
        QCOMPARE(requests("getPodcastDetails").size(), 12);
        const QModelIndex remote = Database::instance()->getPodcastDetailsFromHash("101");
        QVERIFY(remote.isValid());
        QCOMPARE(remote.model()->rowCount(), 3);
        QVERIFY(local.isValid());
        QCOMPARE(local.model()->rowCount(), 3);
        QCOMPARE(fetched().size(), 3); // the newest of each, once
    }

    // A new cycle that starts while a long episode list is being stored stops the store between
    // two slices: what it stored stays, and no episode is left marked for removal, since a later
    // clean-up would delete the listed episodes the store had not reached.
    void storeCutShortByNewCycle()
    {
        const int count = 20000;
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"title", QString("Folge %1").arg(i)},
                                    {"date", "2024-01-20"},
                                    {"url", url(QString("/gen/lang/%1.mp3").arg(i))}});
        subscribed({{101}});
        setReply("getPodcastDetails", {{"status", 0},
                                       {"id", 101},
                                       {"name", name(101)},
                                       {"episodeCount", count},
                                       {"episodeList", QJsonObject{{"episode", list}}}});
        // Stored before: the last one listed, which a cut-short store has not reached yet.
        const QString last = QString("/gen/lang/%1.mp3").arg(count - 1);
        stored(101, {{"Zuletzt", url(last), "", 3}});
        PodcastEpisodeStore::setSliceMs(1);
        // The long list may come late on a loaded machine; passed over, nothing would be stored.
        PodcastRefresh::setDetailWaitSteps(1000000);
        PodcastRefresh refresh(true);
        refresh.startCycle();
        QTRY_VERIFY_WITH_TIMEOUT(episodes(101) > 1, kRoomMs);
        refresh.startCycle();
        const int storedSoFar = episodes(101);
        QVERIFY2(storedSoFar < count, qPrintable(QString::number(storedSoFar)));
        QCOMPARE(scalar("select count(*) from podcasts_folgen where mark_for_removal <> 0").toInt(), 0);
        QCOMPARE(scalar("select listen_count from podcasts_folgen where enclosure_url = ?", {url(last)}).toInt(), 3);
        QVERIFY(!log().join('\n').contains("gefunden ("));
    }

    // Details that never come: the podcast is passed over after the wait bound, the walk goes on.
    void detailsNeverAnswered()
    {
        subscribed({{101, 102}});
        stored(101, {{"Alt", url("/gen/9001.mp3"), "", 0}});
        fault("getPodcastDetails", "hold");
        PodcastRefresh::setDetailWaitSteps(10);
        PodcastRefresh refresh(true);
        QSignalSpy ended(&refresh, &PodcastRefresh::downloadWalkEnded);
        refresh.startCycle();
        QVERIFY(ended.wait(kRoomMs));
        QCOMPARE(requests("getPodcastDetails").size(), 2);
        QCOMPARE(episodes(101), 1);
        QVERIFY(log().contains("keine Infos für Podcast: 101"));
        QVERIFY(log().contains("keine Infos für Podcast: 102"));
        releaseHeld();
    }

    // What each mode downloads of one podcast (episodes newest first: 3, 2, 1).
    void downloadModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("listened"); // listen counts of episodes 3, 2, 1 stored before
        QTest::addColumn<QList<bool>>("withFile");
        QTest::addColumn<QStringList>("fetched");

        const QList<int> none{0, 0, 0};
        const QList<bool> noFiles{false, false, false};
        QTest::newRow("0: nothing") << 0 << none << noFiles << QStringList{};
        QTest::newRow("1: the newest") << 1 << none << noFiles << QStringList{"/gen/1013.mp3"};
        QTest::newRow("1: newest listened, older ones not fetched")
            << 1 << QList<int>{1, 0, 0} << noFiles << QStringList{};
        QTest::newRow("1: newest has a file") << 1 << none << QList<bool>{true, false, false} << QStringList{};
        QTest::newRow("2: every one, newest first")
            << 2 << none << noFiles << QStringList{"/gen/1013.mp3", "/gen/1012.mp3", "/gen/1011.mp3"};
        QTest::newRow("2: without the listened and the one with a file")
            << 2 << QList<int>{0, 2, 0} << QList<bool>{false, false, true} << QStringList{"/gen/1013.mp3"};
    }

    void downloadModes()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, listened);
        QFETCH(QList<bool>, withFile);
        QFETCH(QStringList, fetched);
        subscribed({{101}});
        const QStringList paths{"/gen/1013.mp3", "/gen/1012.mp3", "/gen/1011.mp3"};
        const QStringList titles{"Alpha 3", "Alpha 2", "Alpha 1"};
        QList<std::tuple<QString, QString, QString, int>> rows;
        for (int i = 0; i < 3; ++i)
            rows.append({titles.at(i), url(paths.at(i)), withFile.at(i) ? m_dir.filePath("schon.mp3") : QString(""),
                         listened.at(i)});
        stored(101, rows);
        settingsBase::setAutodownloadPodcast(mode);
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        QCOMPARE(this->fetched(), fetched);
        for (const QString& p : fetched)
            QVERIFY(QFile::exists(fileOf(p)));
    }

    // Every cycle offers the stored podcast and its episodes again: only new rows are stored,
    // and the known ones leave no failed statement in the log.
    void knownRowsStoredWithoutFailures()
    {
        subscribed({{101}});
        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        QCOMPARE(episodes(101), 3);
        QVERIFY(exec("update podcasts_folgen set listen_count = 2 where enclosure_url = ?", {url("/gen/1012.mp3")}));
        QFile::remove(m_log);

        QVERIFY(runCycle(refresh));
        const QStringList lines = log();
        QVERIFY2(lines.contains("gefunden (Podcast 101) 3 folgen, davon 0 neu, 0 alte gelöscht"),
                 qPrintable(lines.join('\n')));
        for (const QString& line : lines)
            QVERIFY2(!line.contains("constraint", Qt::CaseInsensitive) && !line.contains("failed"), qPrintable(line));
        QCOMPARE(scalar("select count(*) from podcasts").toInt(), 1);
        QCOMPARE(episodes(101), 3);
        QCOMPARE(
            scalar("select listen_count from podcasts_folgen where enclosure_url = ?", {url("/gen/1012.mp3")}).toInt(),
            2);
    }

    // The download's log line names the file the episode really gets, the free-name suffix included.
    void downloadLogNamesTheFile()
    {
        subscribed({{101}});
        settingsBase::setAutodownloadPodcast(1);
        const QString folder = settingsBase::getPodcastFolder() + "/Podcast 101/";
        QVERIFY(QDir().mkpath(folder));
        QFile taken(folder + "2024-01-20_Alpha 3.mp3");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();

        PodcastRefresh refresh(true);
        QVERIFY(runCycle(refresh));
        const QString file = folder + "2024-01-20_Alpha 3_01.mp3";
        QCOMPARE(fileOf("/gen/1013.mp3"), file);
        const QStringList lines = log();
        QVERIFY2(lines.contains("Podcastdownload from " + url("/gen/1013.mp3") + " to " + file),
                 qPrintable(lines.join('\n')));
        for (const QString& line : lines)
            QVERIFY2(!line.contains("%1"), qPrintable(line));
    }

    // Mode 0 set during the download walk ends it at its next step.
    void modeZeroEndsTheWalk()
    {
        subscribed({{101}});
        settingsBase::setAutodownloadPodcast(2);
        PodcastRefresh refresh(true);
        QSignalSpy ended(&refresh, &PodcastRefresh::downloadWalkEnded);
        QSignalSpy done(podcastManager::instance(), &cloudRecordingManager::done);
        refresh.startCycle();
        QVERIFY(done.wait(kRoomMs));
        settingsBase::setAutodownloadPodcast(0);
        QVERIFY(ended.wait(kRoomMs));
        QCOMPARE(fetched(), QStringList{"/gen/1013.mp3"});
    }

    // A cycle twelve hours on starts while a download of the previous one still runs: that
    // download's end moves nothing of the new cycle, and every episode is fetched once.
    void overlappingCycles()
    {
        subscribed({{105}});
        settingsBase::setAutodownloadPodcast(2);
        PodcastRefresh::setDetailWaitSteps(100000); // the held details are waited for
        PodcastRefresh refresh(true);
        QSignalSpy done(podcastManager::instance(), &cloudRecordingManager::done);
        QSignalSpy ended(&refresh, &PodcastRefresh::downloadWalkEnded);
        refresh.startCycle();
        const quint64 first = refresh.cycle();
        QTRY_VERIFY_WITH_TIMEOUT(fetched().contains("/gen/20000.mp3"), kRoomMs);
        QVERIFY(!refresh.podcastStepReady);
        QCOMPARE(done.count(), 0);
        QVERIFY(!refresh.isDue());

        Clock::freezeAt(at("20240121120000").addSecs(PodcastRefresh::CycleSeconds + 1));
        QVERIFY(refresh.isDue());
        fault("getPodcastDetails", "hold"); // the new cycle waits for its details
        refresh.startCycle();
        QVERIFY(refresh.cycle() > first);
        QTRY_VERIFY_WITH_TIMEOUT(refresh.podcastRefreshPhase, kRoomMs);
        QCOMPARE(refresh.podcastPos, 0);
        QVERIFY(!refresh.podcastStepReady);

        // The old download ends now.
        QVERIFY(done.count() == 1 || done.wait(kRoomMs));
        QTest::qWait(100);
        QVERIFY(refresh.podcastRefreshPhase);
        QCOMPARE(refresh.podcastPos, 0);
        QCOMPARE(refresh.episodePos, 0);
        QVERIFY(!refresh.podcastStepReady);
        QCOMPARE(requests("getPodcastDetails").size(), 2); // still only the new cycle's one

        releaseHeld();
        QVERIFY(ended.count() > 0 || ended.wait(kRoomMs));
        const QJsonObject counts = downloads();
        QCOMPARE(counts.value("/gen/20000.mp3").toInt(), 1);
        QCOMPARE(counts.value("/gen/1051.mp3").toInt(), 1);
        QCOMPARE(scalar("select count(*) from podcasts_folgen where podcast_id = 105 and datei_pfad <> ''").toInt(), 2);
        QCOMPARE(QDir(settingsBase::getPodcastFolder() + "/" + name(105)).entryList(QDir::Files).size(), 2);
    }

    // The recorder's own cycle with no subscribed podcast: the rules are expanded and the
    // usage records uploaded, nothing else; the next cycle waits twelve hours.
    void recorderCycleWithoutPodcasts()
    {
        subscribed({{}});
        Database::instance()->addUsageTracking("4711", "20240121100000", "20240121110000", "http://s/live", 3);
        QVERIFY(exec("insert into regularLocalRecordings (startTime,endTime,broadcast_id,regular_type,active,"
                     "regular_days,regular_details,channelId) values ('20240115200000','20240115210000','4711',2,1,'',"
                     "'','4701')"));
        PlayerDaemon recorder(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(requests("sendTracking").size(), 1, kRoomMs);
        QTRY_COMPARE_WITH_TIMEOUT(requests("getBroadcastNextDates").size(), 1, kRoomMs);
        QCOMPARE(requests("getFavoritePodcasts").size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(scalar("select count(*) from listen_time").toInt(), 0, kRoomMs);
        QTest::qWait(300);
        QCOMPARE(requests("getPodcastDetails").size(), 0);
        QVERIFY(log().contains("Überprüfen Podcasts..."));
        QVERIFY(recorder.podcasts && !recorder.podcasts->isDue());
        QCOMPARE(recorder.podcasts->lastPodcastUpdate, Clock::now());
    }

    // The one-shot object answers no podcast detail and no finished download.
    void oneShotHasNoPodcastWalk()
    {
        PlayerDaemon once(nullptr, true);
        QCOMPARE(once.podcasts, nullptr);
        PodcastRefresh inactive(false);
        QSignalSpy ended(&inactive, &PodcastRefresh::downloadWalkEnded);
        subscribed({{101}});
        inactive.startCycle();
        QTest::qWait(1000);
        QCOMPARE(inactive.podcastRefreshPhase, false);
        QCOMPARE(requests("getPodcastDetails").size(), 0);
        QCOMPARE(ended.count(), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_podcastrefresh)
#include "tst_podcastrefresh.moc"
