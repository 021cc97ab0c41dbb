// The store's write queue: writes made while another connection holds the store locked past its
// busy timeout, or while the store cannot be written, wait in order and land once the store lets
// them; the caller never sits in the busy wait, and a statement the store refuses for good holds
// nothing up.
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/StoreWriteQueue.h"
#include "support/RecorderLog.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString kInsertUsage = QStringLiteral("insert into podcast_usage (podcast_id) values (:podcast)");

using RecorderLog::logTexts;

int logCount(const QString& start)
{
    int n = 0;
    for (const QString& text : logTexts())
        n += text.startsWith(start) ? 1 : 0;
    return n;
}

// The other process keeps its lock (or the store stays unwritable) this long: past the store's
// busy timeout, while this process's events go on.
void holdFor(int ms)
{
    QElapsedTimer held;
    held.start();
    QTRY_VERIFY_WITH_TIMEOUT(held.elapsed() >= ms, ms + 5000);
}
}

class tst_storewritequeue : public QObject
{
    Q_OBJECT

    StoreWriteQueue* queue() { return StoreWriteQueue::instance(); }

private slots:
    void initTestCase()
    {
        Database::setBusyTimeoutMs(1000);
        StoreWriteQueue::setTimings(50, 100, 400);
    }
    void init()
    {
        TestDatabase::fresh();
        QFile::remove(PlayerDaemonBase::logFilePath());
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // A free store: written during the call, done() after it.
    void writesAtOnce()
    {
        bool done = false;
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("7")}}, [&] { done = true; });
        QVERIFY(done);
        QCOMPARE(queue()->pending(), 0);
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage"), QStringLiteral("podcast_id = '7'")), 1);
        QVERIFY(logTexts().isEmpty());
    }

    // Locked by another connection, or open read-only, for longer than the busy timeout: the
    // calls return at once, the writes wait in the order they were made and land afterwards.
    void waitsInOrder_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("locked by another connection") << false;
        QTest::newRow("read-only") << true;
    }
    void waitsInOrder()
    {
        QFETCH(bool, readOnly);
        StoreLock other;
        QVERIFY(readOnly ? StoreAccess::reopen(true) : other.lock());

        QStringList done;
        QElapsedTimer call;
        call.start();
        queue()->enqueue(QStringLiteral("insert into sys_val (key,value) values ('queued','1')"), {},
                         [&] { done << "insert"; });
        queue()->enqueue(QStringLiteral("update sys_val set value = :value where key = 'queued'"),
                         {{QStringLiteral(":value"), QStringLiteral("2")}}, [&] { done << "update"; });
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("9")}}, [&] { done << "usage"; });
        QVERIFY2(call.elapsed() < Database::busyTimeoutMs(), qPrintable(QString::number(call.elapsed())));
        QCOMPARE(queue()->pending(), 3);

        holdFor(Database::busyTimeoutMs() + 500);
        QCOMPARE(queue()->pending(), 3);
        QVERIFY(done.isEmpty());
        QCOMPARE(TestSql::count(QStringLiteral("sys_val"), QStringLiteral("key = 'queued'")), 0);
        // Logged once when it first had to wait, not at every attempt.
        QCOMPARE(logCount(QStringLiteral("SQL zurueckgestellt: insert into sys_val")), 1);

        QSignalSpy drained(queue(), &StoreWriteQueue::drained);
        QVERIFY(readOnly ? StoreAccess::reopen(false) : other.release());
        QVERIFY(drained.wait(5000));
        QCOMPARE(queue()->pending(), 0);
        QCOMPARE(done, (QStringList{"insert", "update", "usage"}));
        QCOMPARE(TestSql::scalar(QStringLiteral("select value from sys_val where key = 'queued'")).toString(),
                 QStringLiteral("2"));
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage"), QStringLiteral("podcast_id = '9'")), 1);
        QCOMPARE(logCount(QStringLiteral("SQL nachgeholt: insert into sys_val")), 1);
    }

    // A statement the store refuses for good is logged once and dropped without its done(); the
    // writes behind it go on, also when they waited for a lock together.
    void refusedStatementIsDropped()
    {
        bool refusedDone = false;
        queue()->enqueue(QStringLiteral("insert into no_such_table (x) values (1)"), {}, [&] { refusedDone = true; });
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("1")}});
        QCOMPARE(queue()->pending(), 0);
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage")), 1);

        StoreLock other;
        QVERIFY(other.lock());
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("2")}});
        queue()->enqueue(QStringLiteral("insert into no_such_table (x) values (2)"), {}, [&] { refusedDone = true; });
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("3")}});
        QCOMPARE(queue()->pending(), 3);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, 5000);
        QVERIFY(!refusedDone);
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage")), 3);
        QCOMPARE(logCount(QStringLiteral("SQL fehlgeschlagen: insert into no_such_table")), 2);
    }

    // At the end of a process: what the store takes within the time is written, the rest is
    // logged as lost.
    void flushBeforeExit()
    {
        StoreLock other;
        QVERIFY(other.lock());
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("3")}});
        QVERIFY(other.release());
        // The retry has not come yet; the exit writes it.
        QCOMPARE(queue()->pending(), 1);
        QCOMPARE(StoreWriteQueue::flushBeforeExit(2000), 0);
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage"), QStringLiteral("podcast_id = '3'")), 1);

        QVERIFY(other.lock());
        queue()->enqueue(kInsertUsage, {{QStringLiteral(":podcast"), QStringLiteral("4")}});
        QCOMPARE(StoreWriteQueue::flushBeforeExit(300), 1);
        QCOMPARE(queue()->pending(), 0);
        QCOMPARE(logCount(QStringLiteral("SQL verloren: insert into podcast_usage")), 1);
        QVERIFY(other.release());
        QCOMPARE(TestSql::count(QStringLiteral("podcast_usage"), QStringLiteral("podcast_id = '4'")), 0);
    }
};

HALVANA_TEST_MAIN_CORE(tst_storewritequeue)
#include "tst_storewritequeue.moc"
