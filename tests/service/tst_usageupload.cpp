// The usage upload against the portal simulator: batches of 50, the request and tag forms,
// rows deleted only after a successful upload, and the locale's language and region.
#include "data/Database.h"
#include "data/StoreWriteQueue.h"
#include "service/PlayerDaemon.h"
#include "service/UsageUpload.h"
#include "support/PortalTestCase.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {
// Gives -1 when the query fails, so an unreadable table can't pass for an empty one. The name is
// joined into the SQL because a table name can't be bound as a value.
int count(const QString& table)
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("select count(*) from ") + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Writes n rows that differ in station and duration: addListening(2) gives station 4700 with 120
// and 4701 with 121. Tests that add rows later start at 9000 to keep them apart from the first
// ones.
void addListening(int n, int firstStation = 4700)
{
    for (int i = 0; i < n; ++i)
        Database::instance()->addUsageTracking(QString::number(firstStation + i), "20240115200000", "20240115203000",
                                               "http://s/live", 120 + i);
}

// Each play is a usage row of its own, so the upload has to sum them: three rows for podcast 77
// become one entry with the count "3".
void addPlays(const QString& podcastId, int n)
{
    for (int i = 0; i < n; ++i)
        Database::instance()->addPodcastTracking(podcastId);
}
}

// The same program plays two parts. The parent starts the portal and resets it for each test; a
// child, marked by HALVANA_UPLOAD_CHILD, runs one named test function against that portal, and the
// parent then checks the requests it received. Test functions that belong to one part skip
// themselves in the other.
class tst_usageupload : public PortalTestCase
{
    Q_OBJECT

    bool m_child = qEnvironmentVariableIsSet("HALVANA_UPLOAD_CHILD");

    // The requests add up in order of arrival until init() resets the portal, so last() is the
    // newest and the size counts the uploads of the current test.
    QJsonArray uploads() { return requests("sendTracking"); }
    // This one-argument form hides the base's, so the base class has to be named in the call.
    void fault(const QString& kind) { PortalTestCase::fault("sendTracking", kind); }
    // One upload through a one-shot recorder object, as the window does it at start-up.
    bool upload(int* emitted = nullptr)
    {
        // The QPointer turns null if the object goes away by itself while the test waits; the
        // delete below then does nothing.
        QPointer<PlayerDaemon> daemon = new PlayerDaemon(nullptr, true);
        QSignalSpy done(daemon.data(), &PlayerDaemon::runtimeDataSend);
        daemon->sendRuntimeData();
        // With nothing to send, the signal comes during the call above. The count is looked at
        // first because wait() only sees later signals and would run its full 15 s.
        const bool ok = done.count() == 1 || done.wait(15000);
        QTest::qWait(50); // a second signal would come now
        if (emitted)
            *emitted = done.count();
        delete daemon.data();
        // True means that the signal came, not that the portal took the rows: a reply of HTTP 500
        // gives true as well. Callers have to check the requests or the tables for the outcome.
        return ok;
    }

private slots:
    void initTestCase()
    {
        if (m_child)
            return; // the parent's portal, through the inherited HALVANA_PORTAL_URL
        QVERIFY(startPortal());
    }
    void init()
    {
        // A child that plays an earlier run of the parent's store uses its data folder.
        if (m_child && qEnvironmentVariableIsSet("HALVANA_UPLOAD_DATA_HOME")) {
            // Has to come before the store is opened in the next line, or the child would work on
            // a store other than the parent's.
            qputenv("XDG_DATA_HOME", qgetenv("HALVANA_UPLOAD_DATA_HOME"));
            Database::instance();
        } else {
            TestDatabase::fresh();
        }
        // A child leaves the portal alone, since the parent counts requests from before and during
        // the child's run.
        if (!m_child)
            resetPortal();
    }

    void nothingToUpload()
    {
        PlayerDaemon daemon(nullptr, true);
        QSignalSpy done(&daemon, &PlayerDaemon::runtimeDataSend);
        daemon.sendRuntimeData();
        // No event loop has run yet, so the signal must have been sent from within
        // sendRuntimeData() itself.
        QCOMPARE(done.count(), 1); // during the call
        QTest::qWait(100);
        QCOMPARE(done.count(), 1);
        QCOMPARE(uploads().size(), 0);
    }

    // Rows per upload and what stays for the next one.
    void batches_data()
    {
        QTest::addColumn<int>("listening");
        QTest::addColumn<QList<int>>("plays"); // usage rows per podcast 901, 902, ...
        // One number per upload; the length of the list sets how many uploads batches() makes. A 0
        // means that the key must be missing from the body, not that its array is empty.
        QTest::addColumn<QList<int>>("streamsSent");
        QTest::addColumn<QList<int>>("podcastsSent");

        QTest::newRow("60 listening periods: 50, then 10")
            << 60 << QList<int>{} << QList<int>{50, 10} << QList<int>{0, 0};
        // The limit of 50 and the expected numbers count podcasts, not plays: three rows of one
        // podcast make one entry.
        QTest::newRow("one podcast played three times") << 0 << QList<int>{3} << QList<int>{0} << QList<int>{1};
        QTest::newRow("both kinds") << 2 << QList<int>{1, 2} << QList<int>{2} << QList<int>{2};
        QList<int> many;
        for (int i = 0; i < 55; ++i)
            many << 1;
        QTest::newRow("55 podcasts: 50, then 5") << 0 << many << QList<int>{0, 0} << QList<int>{50, 5};
    }

    void batches()
    {
        QFETCH(int, listening);
        QFETCH(QList<int>, plays);
        QFETCH(QList<int>, streamsSent);
        QFETCH(QList<int>, podcastsSent);
        addListening(listening);
        for (int i = 0; i < plays.size(); ++i)
            addPlays(QString::number(901 + i), plays.at(i));

        // Each round sends one batch. That the second round brings the remaining 10 of 60, and not
        // the first 50 again, shows that the rows of the first were deleted.
        for (int round = 0; round < streamsSent.size(); ++round) {
            QVERIFY(upload());
            const QJsonArray sent = uploads();
            QCOMPARE(sent.size(), round + 1);
            const QJsonObject body = sent.last().toObject().value("json").toObject();
            QCOMPARE(body.value("actionName").toString(), QString("sendTracking"));
            QCOMPARE(body.value("trackEvent").toString(), QString("trackStreams"));
            QCOMPARE(body.contains("stream"), streamsSent.at(round) > 0);
            QCOMPARE(body.contains("podcast"), podcastsSent.at(round) > 0);
            QCOMPARE(body.value("stream").toArray().size(), streamsSent.at(round));
            QCOMPARE(body.value("podcast").toArray().size(), podcastsSent.at(round));
            QCOMPARE(sent.last().toObject().value("problems").toArray(), QJsonArray());
        }
        QCOMPARE(count("listen_time"), 0);
        QCOMPARE(count("podcast_usage"), 0);
        // upload() succeeds on the empty store too, as the signal still comes; only the unchanged
        // number of requests shows that nothing was sent.
        QVERIFY(upload());
        QCOMPARE(uploads().size(), streamsSent.size()); // nothing left to send
    }

    void entryForms()
    {
        Database::instance()->addUsageTracking("4711", "20240115200000", "20240115203000", "http://s/live", 42);
        addPlays("77", 3);
        QVERIFY(upload());
        const QJsonObject body = uploads().last().toObject().value("json").toObject();
        // Numbers travel as JSON strings. The comparison tells "42" from 42, so a change of type
        // in the request fails here.
        const QJsonArray stream{QJsonObject{{"id", "4711"},
                                            {"timestamp_from", "20240115200000"},
                                            {"timestamp_till", "20240115203000"},
                                            {"durationConnect", "42"}}};
        const QJsonArray podcast{QJsonObject{{"id", "77"}, {"count", "3"}}};
        QCOMPARE(body.value("stream").toArray(), stream);
        QCOMPARE(body.value("podcast").toArray(), podcast);
    }

    // A tag lists the listening row ids, then, if there are plays, a bar and the play row ids: 2
    // periods and 3 plays give "1,2|1,2,3". The ids start at 1 because init() makes a fresh store
    // for each data row.
    void tagForms_data()
    {
        QTest::addColumn<int>("listening");
        QTest::addColumn<int>("plays");
        QTest::addColumn<QString>("tag");
        QTest::newRow("listening only") << 3 << 0 << "1,2,3";
        QTest::newRow("plays only") << 0 << 2 << "|1,2";
        QTest::newRow("both") << 2 << 3 << "1,2|1,2,3";
        QTest::newRow("none") << 0 << 0 << "";
    }

    void tagForms()
    {
        QFETCH(int, listening);
        QFETCH(int, plays);
        QFETCH(QString, tag);
        addListening(listening);
        addPlays("5", plays);
        // Only builds the batch; nothing is sent or deleted. An empty tag and an empty request
        // must go together.
        const UsageUpload::Batch batch = UsageUpload::next("de_DE");
        QCOMPARE(batch.tag, tag);
        QCOMPARE(batch.request.isEmpty(), tag.isEmpty());
    }

    // Removal goes by the tag's integers only.
    void removeByTag()
    {
        addListening(3);
        addPlays("5", 3);
        // Left of the bar only 1 and 3 are integers; "2) or 1=1 --" is dropped as a whole, so
        // listening row 2 stays. Right of it only 2 counts, which leaves two of three plays.
        // Unusable parts don't make the call fail.
        QVERIFY(UsageUpload::remove("1,x,3,2) or 1=1 --|2,,y"));
        QCOMPARE(count("listen_time"), 1);
        QCOMPARE(count("podcast_usage"), 2);
    }

    // A failed upload keeps every row and still ends with the signal; any answer that arrives counts.
    void outcomes_data()
    {
        // The 3 rows that stay after a failure are the two listening periods and one play that
        // outcomes() adds.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("answered") << "none" << 0;
        QTest::newRow("HTTP 500") << "http500" << 3;
        QTest::newRow("connection closed mid-reply") << "close" << 3;
        QTest::newRow("not JSON (still arrived)") << "nonjson" << 0;
    }

    void outcomes()
    {
        QFETCH(QString, fault);
        QFETCH(int, rowsLeft);
        // The fetched text has the same name as the method, hence this->. With "none" the portal
        // answers normally.
        fault == "none" ? void() : this->fault(fault);
        addListening(2);
        addPlays("8", 1);
        int emitted = 0;
        QVERIFY(upload(&emitted));
        QCOMPARE(emitted, 1);
        QCOMPARE(count("listen_time") + count("podcast_usage"), rowsLeft);
    }

    // Rows written while the upload is on its way are not in its tag and stay.
    void rowsDuringUpload()
    {
        addListening(2);
        fault("hold");
        // upload() would block until the answer, but this test has to write rows in between, so it
        // drives the daemon itself.
        PlayerDaemon daemon(nullptr, true);
        QSignalSpy done(&daemon, &PlayerDaemon::runtimeDataSend);
        daemon.sendRuntimeData();
        // Once the portal holds the request, its batch is fixed; rows added from here on can't be
        // part of it.
        QTRY_COMPARE_WITH_TIMEOUT(held(), 1, 10000);
        addListening(1, 9000);
        addPlays("3", 1);
        releaseHeld();
        const bool answered = done.count() > 0 || done.wait(15000);
        QVERIFY2(answered, portal().get("/_sim/state").constData());
        // The two rows that were sent are gone and the one for station 9000 is left; likewise the
        // play added meanwhile.
        QCOMPARE(count("listen_time"), 1);
        QCOMPARE(count("podcast_usage"), 1);
    }

    // Rows the portal took while the other process held the store are deleted once it is free,
    // and no upload sends them again meanwhile; rows written later go with the next upload.
    void acceptedRowsOnABusyStore()
    {
        addListening(2);
        addPlays("8", 1);
        {
            StoreLock other;
            QVERIFY(other.lock());
            // The upload ends with its signal although the rows can't be deleted yet.
            QVERIFY(upload());
            QCOMPARE(uploads().size(), 1);
            // The three rows are still in their tables, yet this upload must end without a
            // request, since the portal already took them.
            QVERIFY(upload());
            QCOMPARE(uploads().size(), 1);
            QCOMPARE(count("listen_time") + count("podcast_usage"), 3);
            QVERIFY(other.release());
        }
        // The deletion is made up for some time after the release, not during it, so the test has
        // to wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(count("listen_time") + count("podcast_usage"), 0, 15000);
        addListening(1, 9000);
        QVERIFY(upload());
        const QJsonArray sent = uploads();
        // The first upload and this one; the attempt under the lock added none.
        QCOMPARE(sent.size(), 2);
        const QJsonObject body = sent.last().toObject().value("json").toObject();
        QCOMPARE(body.value("stream").toArray().size(), 1);
        QVERIFY(!body.contains("podcast"));
        QCOMPARE(count("listen_time"), 0);
    }

    // A run that quits while the deletion of the rows the portal took waits for the store (the
    // other process holds it past the quit's last wait): the next start deletes them and never
    // sends them again. The first run is a process of its own, as a quit ends one.
    void deletionsWaitingAtQuitAreNotSentAgain()
    {
        if (m_child)
            QSKIP("runs in the parent");
        addListening(2);
        addPlays("8", 1);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVANA_UPLOAD_CHILD", "1");
        // Passed under a name of its own; the child's init() copies it to XDG_DATA_HOME, so both
        // processes work on the same store one after the other.
        env.insert("HALVANA_UPLOAD_DATA_HOME", qEnvironmentVariable("XDG_DATA_HOME"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"childUploadAndQuitOnBusyStore"});
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        QCOMPARE(uploads().size(), 1);
        // The child is gone and its deletion was never carried out, so the next start finds all
        // three rows.
        QCOMPARE(count("listen_time") + count("podcast_usage"), 3);

        // The next start.
        TestDatabase::reopen();
        // This process didn't send the rows itself, so the fact that the portal took them must
        // have outlived the child. Otherwise a second request would show up below.
        QVERIFY(upload());
        QCOMPARE(uploads().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(count("listen_time") + count("podcast_usage"), 0, 15000);
        addListening(1, 9000);
        QVERIFY(upload());
        QCOMPARE(uploads().size(), 2);
        QCOMPARE(uploads().last().toObject().value("json").toObject().value("stream").toArray().size(), 1);
    }

    // Uses the rows the parent wrote, so it adds none. The lock is taken before the upload and
    // kept through the flush, so that the deletion is still waiting when the process ends.
    void childUploadAndQuitOnBusyStore()
    {
        if (!m_child)
            QSKIP("runs in the child of deletionsWaitingAtQuitAreNotSentAgain");
        StoreLock other;
        QVERIFY(other.lock());
        QVERIFY(upload());
        // The quit's last wait for the store, which stays held.
        QVERIFY(StoreWriteQueue::flushBeforeExit(200) > 0);
        // Counted while the lock is still held: the flush gave up after its wait without deleting
        // a row.
        QCOMPARE(count("listen_time") + count("podcast_usage"), 3);
        QVERIFY(other.release());
    }

    void splitLocale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::newRow("de_DE") << "de_DE"
                               << "de"
                               << "DE";
        QTest::newRow("de_AT") << "de_AT"
                               << "de"
                               << "AT";
        // Without an underscore the whole name is the language and the region is empty.
        QTest::newRow("C") << "C"
                           << "C"
                           << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }

    void splitLocale()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, region);
        QString l, r;
        UsageUpload::splitLocale(name, &l, &r);
        QCOMPARE(l, language);
        QCOMPARE(r, region);
    }

    // The system locale of a whole process: this program again, with LC_ALL set, uploads once.
    void localeOfTheProcess_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        // The encoding suffix must not reach the request: "de_DE.UTF-8" is sent as "de" and "DE".
        QTest::newRow("de_DE") << "de_DE.UTF-8"
                               << "de"
                               << "DE";
        QTest::newRow("C") << "C"
                           << "C"
                           << "";
    }

    void localeOfTheProcess()
    {
        if (m_child)
            QSKIP("runs in the parent");
        QFETCH(QString, lcAll);
        QFETCH(QString, language);
        QFETCH(QString, region);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables are set, so neither keeps a value from the parent's environment that
        // could contradict the other.
        env.insert("LC_ALL", lcAll);
        env.insert("LANG", lcAll);
        env.insert("HALVANA_UPLOAD_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Naming the function makes Qt Test run only that one, with the usual set-up around it. No
        // data folder is passed here, so the child starts with a fresh store.
        child.start(QCoreApplication::applicationFilePath(), {"childUpload"});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        const QJsonArray sent = uploads();
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().toObject().value("json").toObject();
        QCOMPARE(body.value("language").toString(), language);
        QCOMPARE(body.value("region").toString(), region);
    }

    void childUpload()
    {
        if (!m_child)
            QSKIP("runs in the child of localeOfTheProcess");
        // An empty store sends no request, and the parent would then have no language or region to
        // check.
        addListening(1);
        QVERIFY(upload());
        QCOMPARE(count("listen_time"), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_usageupload)
#include "tst_usageupload.moc"
