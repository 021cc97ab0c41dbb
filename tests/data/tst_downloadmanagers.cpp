#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/cloudRecordingManager.h"
#include "data/cloudrecordingWorker.h"
#include "data/podcastDataModel.h"
#include "data/podcastManager.h"
#include "data/settingsBase.h"
#include "support/PortalTestCase.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>

// Stands in for the store: answers the detail lookups from its own rows and notes, in order,
// the lookups, the hand-overs of finished files and (through the test) the managers' results.
class StoreStandIn : public DownloadStore
{
    Q_OBJECT
public:
    QStandardItemModel cloud{0, 1}; // recording rows: 256 id, 258 title, 259 URL, 273 start, 288/289 parts
    podcastDataModel podcasts;      // podcast rows as the portal sends them
    // Shared log: the overrides below and the done lambda in watch() both append to it, so a test
    // can compare the whole sequence at once.
    QStringList events;
    // Arguments of the latest hand-over; another saveRecordingAsLokal or addPodcastFolge
    // overwrites them.
    QVariantList lastArgs;
    int answerDelayMs = 0; // 0: answered during the call, as for a cached id

    int addRecording(const QString& id, const QString& title, const QString& url, const QDateTime& start, int part,
                     int parts)
    {
        // The model starts with one column and no rows, so the count taken before the insert is
        // the index of the new row.
        const int row = cloud.rowCount();
        cloud.insertRow(row);
        const QModelIndex i = cloud.index(row, 0);
        cloud.setData(i, id, 256);
        cloud.setData(i, title, 258);
        cloud.setData(i, url, 259);
        cloud.setData(i, start, 273);
        cloud.setData(i, QString::number(part), 288);
        cloud.setData(i, QString::number(parts), 289);
        return row;
    }
    // An episode's position in the array is the row by which the tests later ask for it, and also
    // the number after the bar in the manager's key: the second episode of podcast 101 is "101|1".
    QModelIndex addPodcast(int id, const QString& name, const QJsonArray& episodes)
    {
        QJsonObject row{{"id", id}, {"name", name}, {"episodeList", QJsonObject{{"episode", episodes}}}};
        podcasts.rows.append(new QJsonObject(row));
        return podcasts.index(podcasts.rows.size() - 1, 0);
    }
    // Linear search over role 256, compared as text. An unknown id gives an invalid index, which
    // is how episodeAbandoned() plays a podcast missing from the cache.
    QModelIndex podcastById(const QString& id)
    {
        for (int r = 0; r < podcasts.rows.size(); ++r)
            if (podcasts.index(r, 0).data(256).toString() == id)
                return podcasts.index(r, 0);
        return QModelIndex();
    }

    bool lookUps = true; // false: plays a store that cannot look details up

    bool requestCloudRecordingDetails(const QString& id) override
    {
        // A refused lookup is left out of the event list and sends no signal, so the caller has
        // nothing but the return value to go by.
        if (!lookUps)
            return false;
        events << QStringLiteral("lookup ") + id;
        for (int r = 0; r < cloud.rowCount(); ++r) {
            const QModelIndex i = cloud.index(r, 0);
            if (i.data(256).toString() != id)
                continue;
            // With no delay the signal goes out before this function returns, so the manager's
            // slot runs inside its own startDownload call. With a delay the timer is bound to this
            // object, and deleting the store drops an answer still due.
            if (answerDelayMs == 0)
                emit cloudrecordingsDetailResp(i);
            else
                QTimer::singleShot(answerDelayMs, this, [this, i] { emit cloudrecordingsDetailResp(i); });
        }
        // True means the lookup was accepted, not that a row was found: an unknown id gets no
        // answer at all.
        return true;
    }
    QModelIndex portalPodcastDetails(const QString& id) override
    {
        events << QStringLiteral("cache ") + id;
        return podcastById(id);
    }
    QModelIndex subscribedPodcastDetails(const QString& id) override
    {
        events << QStringLiteral("local ") + id;
        return podcastById(id);
    }
    void saveRecordingAsLokal(QString recordingId, QString file) override
    {
        events << QStringLiteral("save ") + recordingId;
        lastArgs = {recordingId, file};
    }
    // The order of lastArgs follows the parameters, and episodeNames() reads them by position: 0
    // podcast id, 1 title, 2 description, 3 date, 4 URL, 5 file, 6 size.
    void addPodcastFolge(int podcastId, QString title, QString description, QString date, QString url, QString file,
                         qlonglong size) override
    {
        events << QStringLiteral("episode %1").arg(podcastId);
        lastArgs = {podcastId, title, description, date, url, file, size};
    }
};

class tst_downloadmanagers : public PortalTestCase
{
    Q_OBJECT
    TestServer server{QStringLiteral("file_server.py")};
    QTemporaryDir tmp;
    QString recFolder;
    QString podFolder;
    StoreStandIn* store = nullptr;
    // Counts on across tests and data rows, so no recording id or podcast id comes up twice in a
    // run.
    int seq = 0;

    // What one manager announced, in order of arrival. Filled by watch().
    struct Results
    {
        QList<QPair<QString, bool>> done;
        QList<QPair<QString, int>> progress; // the code read at each updateProgress
    };
    void watch(cloudRecordingManager* m, Results& r)
    {
        connect(m, &cloudRecordingManager::done, this, [this, &r](QString id, bool ok) {
            r.done << qMakePair(id, ok);
            store->events << QStringLiteral("done ") + id;
        });
        // The code is read while the signal is being delivered, so the list holds what a listener
        // would see at that moment: -5 while details are pending, 0 or more while the worker runs.
        connect(m, &cloudRecordingManager::updateProgress, this,
                [m, &r](QString id) { r.progress << qMakePair(id, m->getProgress(id)); });
    }
    // The server counts by path without the query, so a URL fetched with slow and chunk parameters
    // is looked up by its bare path. A path never asked for is missing from the object and yields
    // 0.
    int gets(const QString& path)
    {
        return QJsonDocument::fromJson(server.get(QStringLiteral("/control/counts"))).object().value(path).toInt();
    }
    QString newId() { return QString::number(5000 + ++seq); }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(startPortal());
        PlayerDaemonBase::setLogFilePath(tmp.filePath(QStringLiteral("daemon.log")));
        recFolder = tmp.filePath(QStringLiteral("Aufnahmen"));
        podFolder = tmp.filePath(QStringLiteral("Podcasts"));
        QVERIFY(QDir().mkpath(recFolder));
        QVERIFY(QDir().mkpath(podFolder));
        settingsBase::setRecordingFolder(recFolder);
        settingsBase::setPodcastFolder(podFolder);
    }
    // Runs before each data row too, so the event list a test compares starts empty.
    void init()
    {
        store = new StoreStandIn();
        cloudRecordingManager::setStore(store);
    }
    void cleanup()
    {
        // Detach first, then delete: the managers' store pointer is static and would otherwise
        // point at a deleted object.
        cloudRecordingManager::setStore(nullptr);
        delete store;
        store = nullptr;
        // The format is a static setting as well; recordingNames() changes it, and the next test
        // counts on 0.
        settingsBase::setRecordingFileNameFormat(0);
    }

    void makeCanonicalFileName_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Outer blanks go, the umlaut is spelled out, and colon and slash each become an
        // underscore.
        QTest::newRow("umlauts and colon") << " Müller: Best of 1/2 "
                                           << "Mueller_ Best of 1_2";
        // A name made of nothing but marks shrinks to one underscore, not to an empty name.
        QTest::newRow("only marks") << "???"
                                    << "_";
        // Leading dots and slashes vanish altogether here, so the result can neither name a parent
        // folder nor be a hidden file.
        QTest::newRow("climbing out") << "../../etc/passwd"
                                      << "etc_passwd";
    }
    void makeCanonicalFileName()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(cloudRecordingManager::makeCanonicalFileName(in), out);
    }

    void recordingNames_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date first") << 0 << "Nachrichten" << 2 << 3 << false
                                    << "2024-03-01 - Nachrichten Teil 2 von 3.mp3";
        // The same name as in the row before, but the file exists already, so the first numbered
        // suffix is expected in front of the extension.
        QTest::newRow("date first, name taken")
            << 0 << "Nachrichten" << 2 << 3 << true << "2024-03-01 - Nachrichten Teil 2 von 3_01.mp3";
        QTest::newRow("title first") << 1 << "Nachrichten" << 2 << 3 << false
                                     << "Nachrichten - 2024-03-01 Teil 2 von 3.mp3";
        // With a single part the "Teil x von y" piece is left out.
        QTest::newRow("one part") << 0 << "Nachrichten" << 1 << 1 << false << "2024-03-01 - Nachrichten.mp3";
        QTest::newRow("unsafe title") << 1 << "Wort/Spiel: Köln" << 1 << 1 << false
                                      << "Wort_Spiel_ Koeln - 2024-03-01.mp3";
    }
    void recordingNames()
    {
        QFETCH(int, format);
        QFETCH(QString, title);
        QFETCH(int, part);
        QFETCH(int, parts);
        QFETCH(bool, taken);
        QFETCH(QString, expected);
        settingsBase::setRecordingFileNameFormat(format);
        // For the taken row this turns "... Teil 2 von 3_01.mp3" into "... Teil 2 von 3.mp3", the
        // name to occupy. The date's "-01" stays, as the pattern needs an underscore.
        const QString plain =
            expected.contains(QLatin1String("_01.")) ? QString(expected).remove(QStringLiteral("_01")) : expected;
        // The rows share one folder and two of them want the same plain name, so leftovers must go
        // first or a row would end up with a suffix it does not expect.
        QDir(recFolder).remove(plain);
        QDir(recFolder).remove(expected);
        if (taken) {
            QFile f(recFolder + QLatin1Char('/') + plain);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString id = newId();
        store->addRecording(id, title, server.url(QStringLiteral("/gen/70000.mp3")).toString(),
                            QDateTime(QDate(2024, 3, 1), QTime(23, 30)), part, parts);
        cloudRecordingManager m;
        // A manager made by the test has to be connected by hand, and before startDownload: with
        // no delay the answer is sent during that call and would be lost.
        connect(store, &DownloadStore::cloudrecordingsDetailResp, &m, &cloudRecordingManager::onRecordingDownloadResp);
        Results r;
        watch(&m, r);
        m.startDownload(id);
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QCOMPARE(r.done.first(), qMakePair(id, true));
        QCOMPARE(m.getProgress(id), -1);
        QCOMPARE(QFileInfo(recFolder + QLatin1Char('/') + expected).size(), 70000);
        // The store has the file before the result is announced.
        QCOMPARE(store->events, (QStringList{"lookup " + id, "save " + id, "done " + id}));
        QCOMPARE(store->lastArgs, (QVariantList{id, recFolder + QLatin1Char('/') + expected}));
        // Details answered during the call: the worker already runs (0) when the first notice goes out.
        QCOMPARE(r.progress.first(), qMakePair(id, 0));
        // Strictly rising codes also rule out a repeated notice and one that carries the idle code
        // -1.
        for (int i = 1; i < r.progress.size(); ++i)
            QVERIFY(r.progress[i].second > r.progress[i - 1].second);
    }

    void recordingStartedOnce()
    {
        // Clears the request counts, so the single GET checked at the end belongs to this test.
        server.get(QStringLiteral("/control/reset"));
        const QString id = newId();
        store->addRecording(id, QStringLiteral("Hörspiel"),
                            server.url(QStringLiteral("/gen/200000.mp3?slow=0.1&chunk=50000")).toString(),
                            QDateTime(QDate(2024, 5, 6), QTime(8, 0)), 1, 1);
        // The delay keeps the download in its waiting state long enough for the second call to
        // fall into it. The slow body, four chunks of 50000 with pauses, does the same for the
        // third call in the running state.
        store->answerDelayMs = 100;
        cloudRecordingManager m;
        connect(store, &DownloadStore::cloudrecordingsDetailResp, &m, &cloudRecordingManager::onRecordingDownloadResp);
        Results r;
        watch(&m, r);
        m.startDownload(id);
        // The whole list is compared: exactly one notice, sent during the call, with the code for
        // pending details.
        QCOMPARE(r.progress, (QList<QPair<QString, int>>{qMakePair(id, -5)}));
        m.startDownload(id); // details pending
        QCOMPARE(m.getProgress(id), -5);
        QCOMPARE(r.progress.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m.getProgress(id) >= 0, 5000);
        m.startDownload(id); // running
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        // Time for a second result or request to show up before the counts are checked.
        QTest::qWait(300);
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(store->events.count(QStringLiteral("lookup ") + id), 1);
        QCOMPARE(gets(QStringLiteral("/gen/200000.mp3")), 1);
        // The wildcard would also match a numbered copy such as "..._01.mp3", so a size of 1
        // excludes a second download of the same recording.
        QCOMPARE(QDir(recFolder).entryList({QStringLiteral("2024-05-06 - Hoerspiel*")}, QDir::Files).size(), 1);
    }

    void recordingFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withLookup");
        QTest::newRow("broken mid-file") << "/gen/300000.mp3?reset=100000" << true;
        QTest::newRow("404") << "/status/404" << true;
        // The URL itself would work; the failure comes from requestCloudRecordingDetails returning
        // false, and it must still end in a done signal.
        QTest::newRow("store cannot look up") << "/gen/100.mp3" << false;
    }
    void recordingFailures()
    {
        QFETCH(QString, path);
        QFETCH(bool, withLookup);
        const QString id = newId();
        store->lookUps = withLookup;
        store->addRecording(id, QStringLiteral("Fehlschlag ") + id, server.url(path).toString(),
                            QDateTime(QDate(2024, 1, 2), QTime(3, 4)), 1, 1);
        cloudRecordingManager m;
        connect(store, &DownloadStore::cloudrecordingsDetailResp, &m, &cloudRecordingManager::onRecordingDownloadResp);
        Results r;
        watch(&m, r);
        m.startDownload(id);
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QTest::qWait(200); // a second result would show here
        QCOMPARE(r.done, (QList<QPair<QString, bool>>{qMakePair(id, false)}));
        QCOMPARE(m.getProgress(id), -1);
        // A failed download must not be registered with the store.
        QVERIFY(!store->events.contains(QStringLiteral("save ") + id));
        QCOMPARE(QDir(recFolder).entryList({QStringLiteral("*Fehlschlag_") + id + QLatin1Char('*')}, QDir::Files),
                 QStringList());
    }

    void episodeNames_data()
    {
        QTest::addColumn<QString>("podcastName");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // below the podcast folder
        QTest::newRow("plain") << "Hörbar"
                               << "Folge 12"
                               << "/gen/3000.mp3"
                               << "Hoerbar/2024-03-02_Folge 12.mp3";
        // Unlike in makeCanonicalFileName(), the marks of an episode title are turned into
        // underscores one by one and stay in the name after the date.
        QTest::newRow("title climbing out") << "Hörbar"
                                            << "../../etc/passwd"
                                            << "/gen/3001.mp3"
                                            << "Hoerbar/2024-03-02_______etc_passwd.mp3";
        // The podcast's name becomes a folder, so "../.." must shrink to a harmless "_" below the
        // podcast folder.
        QTest::newRow("podcast name climbing out") << "../.."
                                                   << "Folge"
                                                   << "/gen/3002.mp3"
                                                   << "_/2024-03-02_Folge.mp3";
        // No extension can be read from this path, so mp3 is used.
        QTest::newRow("no dot") << "Hörbar"
                                << "feed"
                                << "/gen/3003"
                                << "Hoerbar/2024-03-02_feed.mp3";
        // The extension would hold an escaped slash, which decoded would split the file name; mp3
        // replaces it.
        QTest::newRow("escaped slash") << "Hörbar"
                                       << "esc"
                                       << "/gen/3004.m%2Fp3"
                                       << "Hoerbar/2024-03-02_esc.mp3";
        QTest::newRow("long extension") << "Hörbar"
                                        << "long"
                                        << "/gen/3005.verylongext"
                                        << "Hoerbar/2024-03-02_long.mp3";
        // The slash in the query must not be taken for the start of the last path segment: the
        // extension is still m4a.
        QTest::newRow("query with slash") << "Hörbar"
                                          << "m4a"
                                          << "/gen/3006.m4a?x=/y"
                                          << "Hoerbar/2024-03-02_m4a.m4a";
    }
    void episodeNames()
    {
        QFETCH(QString, podcastName);
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const int pid = 100 + ++seq;
        // Joined as text so that "%2F" and the query reach the manager exactly as the row spells
        // them. The slash that ends the base address is cut, since each path brings its own.
        const QString url = server.url(QStringLiteral("/")).toString().chopped(1) + path;
        // The wanted episode is the second one. Picking the wrong row would show in the date, the
        // title and the URL, which differ between the two.
        store->addPodcast(
            pid, podcastName,
            QJsonArray{
                QJsonObject{{"title", "Vorher"}, {"date", "2024-03-01"}, {"url", url + "-x"}},
                QJsonObject{{"title", title}, {"date", "2024-03-02"}, {"url", url}, {"description", "Worum es geht"}}});
        podcastManager m;
        Results r;
        watch(&m, r);
        QStandardItemModel list(2, 1);
        list.setData(list.index(0, 0), QString::number(pid), 256);
        // 5 under role 290 sends the lookup to subscribedPodcastDetails, logged as "local"; the
        // tests with 4 go to portalPodcastDetails, logged as "cache".
        list.setData(list.index(0, 0), 5, 290);
        m.startDownload(list.index(0, 0), list.index(1, 0));
        const QString key = QString::number(pid) + QStringLiteral("|1");
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QCOMPARE(r.done.first(), qMakePair(key, true));
        const QString file = podFolder + QLatin1Char('/') + expected;
        QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // Canonical paths have links and ".." resolved, so the prefix proves that the file lies
        // inside the podcast folder. The added slash keeps a sibling folder with a longer name
        // from matching.
        QVERIFY(QFileInfo(file).canonicalFilePath().startsWith(QFileInfo(podFolder).canonicalFilePath() + '/'));
        QCOMPARE(store->events, (QStringList{QStringLiteral("local %1").arg(pid), QStringLiteral("episode %1").arg(pid),
                                             "done " + key}));
        QCOMPARE(store->lastArgs.value(0).toInt(), pid);
        QCOMPARE(store->lastArgs.value(1).toString(), title);
        QCOMPARE(store->lastArgs.value(2).toString(), QStringLiteral("Worum es geht"));
        QCOMPARE(store->lastArgs.value(3).toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(store->lastArgs.value(4).toString(), url);
        QCOMPARE(store->lastArgs.value(5).toString(), file);
        QCOMPARE(store->lastArgs.value(6).toLongLong(), QFileInfo(file).size());
        // Here the first notice carries -5 although the store answers at once, unlike a recording,
        // whose first notice already shows 0.
        QCOMPARE(r.progress.first(), qMakePair(key, -5));
        QCOMPARE(m.getProgress(key), -1);
    }

    void episodeKeyRefusedWhileRunning()
    {
        server.get(QStringLiteral("/control/reset"));
        const int pid = 100 + ++seq;
        const QString url = server.url(QStringLiteral("/gen/200001.mp3?slow=0.1&chunk=50000")).toString();
        store->addPodcast(pid, QStringLiteral("Portal"),
                          QJsonArray{QJsonObject{{"title", "Eins"}, {"date", "2024-01-01"}, {"url", url}}});
        podcastManager m;
        Results r;
        watch(&m, r);
        QStandardItemModel list(1, 1);
        list.setData(list.index(0, 0), QString::number(pid), 256);
        list.setData(list.index(0, 0), 4, 290); // a podcast of the portal: details from the cache
        m.startDownload(list.index(0, 0), list.index(0, 0));
        // Same podcast and same row, hence the same key: this call has to be swallowed without a
        // second result, request or file.
        m.startDownload(list.index(0, 0), list.index(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QTest::qWait(300);
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(store->events.first(), QStringLiteral("cache %1").arg(pid));
        QCOMPARE(gets(QStringLiteral("/gen/200001.mp3")), 1);
        // The folder belongs to this podcast alone, so an exact listing would reveal a numbered
        // second copy.
        QCOMPARE(QDir(podFolder + QStringLiteral("/Portal")).entryList(QDir::Files),
                 QStringList{QStringLiteral("2024-01-01_Eins.mp3")});
    }

    void episodeAbandoned_data()
    {
        QTest::addColumn<bool>("podcastKnown");
        QTest::addColumn<int>("episodeRow");
        QTest::newRow("podcast not in the cache") << false << 0;
        // The podcast has one episode, at row 0, so row 5 lies beyond its list.
        QTest::newRow("no such episode") << true << 5;
    }
    void episodeAbandoned()
    {
        QFETCH(bool, podcastKnown);
        QFETCH(int, episodeRow);
        const int pid = 100 + ++seq;
        if (podcastKnown)
            store->addPodcast(pid, QStringLiteral("Kurz"),
                              QJsonArray{QJsonObject{{"title", "Eins"}, {"url", "http://127.0.0.1:9/a.mp3"}}});
        podcastManager m;
        Results r;
        watch(&m, r);
        // Six rows make index(5, 0) a valid index. The download is thus given up because the
        // podcast lacks the episode, not because the index is invalid.
        QStandardItemModel list(6, 1);
        list.setData(list.index(0, 0), QString::number(pid), 256);
        list.setData(list.index(0, 0), 4, 290);
        const QString key = QString::number(pid) + QLatin1Char('|') + QString::number(episodeRow);
        m.startDownload(list.index(0, 0), list.index(episodeRow, 0));
        // Already idle when startDownload returns: an abandoned key must not stay marked as
        // pending, or the later try below would be refused.
        QCOMPARE(m.getProgress(key), -1);
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 5000);
        QTest::qWait(100);
        QCOMPARE(r.done, (QList<QPair<QString, bool>>{qMakePair(key, false)}));
        // A later try is not refused.
        m.startDownload(list.index(0, 0), list.index(episodeRow, 0));
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 2, 5000);
    }
    void realStoreRegistersEpisode()
    {
        // The subscribed podcast and its episode as the store keeps them.
        cloudRecordingManager::setStore(nullptr);
        // With no store set, the managers fall back to the Database singleton.
        QCOMPARE(cloudRecordingManager::store(), static_cast<DownloadStore*>(Database::instance()));
        const QString url = server.url(QStringLiteral("/gen/45678.mp3")).toString();
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("insert into podcasts (id, title) values (?, ?)")));
        q.addBindValue(777);
        q.addBindValue(QStringLiteral("Echt Hörbar"));
        QVERIFY(q.exec());
        // datei_pfad starts empty, so the path read back at the end can only have been written by
        // the registration.
        QVERIFY(q.prepare(QStringLiteral("insert into podcasts_folgen (podcast_id, titel, description, enclosure_url, "
                                         "enclosure_size, datei_pfad, listen_count, datum, mark_for_removal) "
                                         "values (777, 'Erste Folge', 'Text', ?, 0, '', 0, '2024-06-01', 0)")));
        q.addBindValue(url);
        QVERIFY(q.exec());

        podcastManager m;
        Results r;
        watch(&m, r);
        QStandardItemModel list(1, 1);
        list.setData(list.index(0, 0), QStringLiteral("777"), 256);
        list.setData(list.index(0, 0), 5, 290);
        m.startDownload(list.index(0, 0), list.index(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QCOMPARE(r.done.first(), qMakePair(QStringLiteral("777|0"), true));
        const QString file = podFolder + QStringLiteral("/Echt Hoerbar/2024-06-01_Erste Folge.mp3");
        QCOMPARE(QFileInfo(file).size(), 45678);
        QVERIFY(q.prepare(QStringLiteral("select datei_pfad from podcasts_folgen where enclosure_url = ?")));
        q.addBindValue(url);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), file);
    }
    void realStoreRecording()
    {
        // The whole way: the portal's details, the download, the store's local recording.
        cloudRecordingManager::setStore(nullptr);
        // The start time is the digits of date and time in one number: 20240301233000 is
        // 2024-03-01 23:30:00, which gives the date in the file name.
        const QJsonObject recording{
            {"id", 51077},
            {"title", "Nachrichten"},
            {"startTime", 20240301233000LL},
            {"endTime", 20240302000000LL},
            {"status", 2},
            {"channelId", 4701},
            {"channelName", "Radio"},
            {"currentPart", 2},
            {"numberOfParts", 3},
            {"fileList", QJsonObject{{"file", QJsonObject{{"url", server.url("/gen/33333.mp3").toString()}}}}}};
        setReply("getRecordingDetail", QJsonObject{{"status", 0}, {"recording", recording}});
        settingsBase::setRecordingFileNameFormat(0);
        // A folder of its own, because recordingNames() leaves a file of the very same name in the
        // shared one and the download would then get the suffix _01.
        const QString folder = recFolder + QStringLiteral("/real");
        QVERIFY(QDir().mkpath(folder));
        settingsBase::setRecordingFolder(folder);

        // Nothing is connected to the store here: the shared instance has to receive the
        // Database's answer through its own wiring.
        cloudRecordingManager* m = cloudRecordingManager::instance();
        QCOMPARE(cloudRecordingManager::instance(), m);
        Results r;
        watch(m, r);
        m->startDownload(QStringLiteral("51077"));
        // The portal's reply needs the event loop, which has not run since the call, so the
        // details are still pending.
        QCOMPARE(m->getProgress(QStringLiteral("51077")), -5);
        QTRY_COMPARE_WITH_TIMEOUT(r.done.size(), 1, 15000);
        QCOMPARE(r.done.first(), qMakePair(QStringLiteral("51077"), true));
        // cleanup() does not restore the folder, so it is put back here, after the download has
        // ended.
        settingsBase::setRecordingFolder(recFolder);
        const QString file = folder + QStringLiteral("/2024-03-01 - Nachrichten Teil 2 von 3.mp3");
        QCOMPARE(QFileInfo(file).size(), 33333);
        QSqlQuery q;
        QVERIFY(q.prepare(
            QStringLiteral("select r.recording_id, r.title from localRecordings r join localRecording_files f "
                           "on f.localRecordingId = r.id where f.filename = ?")));
        q.addBindValue(file);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("51077"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Nachrichten"));
        // The shared instance outlives this function, while the lambdas from watch() refer to the
        // local r.
        disconnect(m, nullptr, this, nullptr);
    }
};

// The .moc file included next is needed because classes with Q_OBJECT are defined in this .cpp.
HALVANA_TEST_MAIN_CORE(tst_downloadmanagers)
#include "tst_downloadmanagers.moc"
