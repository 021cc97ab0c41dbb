#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/StoreBusy.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

using Steps = std::function<void()>;
Q_DECLARE_METATYPE(Steps)

namespace {
void put(const char* key)
{
    QVERIFY(TestSql::exec("insert into sys_val (key,value) values (?,'1')", {QString::fromLatin1(key)}));
}

QStringList keys()
{
    QStringList found;
    for (const char* key : {"tx_outer", "tx_inner", "tx_after"}) {
        if (TestSql::count("sys_val", "key = ?", {QString::fromLatin1(key)}) > 0)
            found << QString::fromLatin1(key);
    }
    return found;
}
}

// A guard stores its rows only when committed; leaving it any other way leaves the file as it was.
class tst_dbtransaction : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestDatabase::fresh(); }

    void onlyCommittedWorkStays_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("stored");

        QTest::newRow("committed") << Steps([] {
            DbTransaction tx;
            put("tx_outer");
            QVERIFY(tx.commit());
        }) << QStringList{"tx_outer"};
        QTest::newRow("early return") << Steps([] {
            DbTransaction tx;
            QVERIFY(tx.active());
            put("tx_outer");
            return;
        }) << QStringList{};
        QTest::newRow("rolled back") << Steps([] {
            DbTransaction tx;
            put("tx_outer");
            tx.rollback();
            QVERIFY(!tx.commit());
        }) << QStringList{};
        QTest::newRow("inner left early, outer committed") << Steps([] {
            DbTransaction tx;
            put("tx_outer");
            {
                DbTransaction inner;
                QVERIFY(inner.active());
                put("tx_inner");
            }
            put("tx_after");
            QVERIFY(tx.commit());
        }) << QStringList{"tx_outer", "tx_after"};
        QTest::newRow("inner committed, outer left early") << Steps([] {
            DbTransaction tx;
            put("tx_outer");
            {
                DbTransaction inner;
                put("tx_inner");
                QVERIFY(inner.commit());
            }
        }) << QStringList{};
        QTest::newRow("both committed") << Steps([] {
            DbTransaction tx;
            put("tx_outer");
            {
                DbTransaction inner;
                put("tx_inner");
                QVERIFY(inner.commit());
            }
            QVERIFY(tx.commit());
        }) << QStringList{"tx_outer", "tx_inner"};
        QTest::newRow("store write inside a guard left early") << Steps([] {
            DbTransaction tx;
            QVERIFY(Database::instance()->SetDBSettings("tx_outer", "1"));
        }) << QStringList{};
    }
    void onlyCommittedWorkStays()
    {
        QFETCH(Steps, steps);
        QFETCH(QStringList, stored);
        steps();
        QCOMPARE(keys(), stored);
        // The next guard starts afresh: no transaction was left open.
        DbTransaction next;
        QVERIFY(next.active());
        put("tx_next");
        QVERIFY(next.commit());
        QCOMPARE(TestSql::count("sys_val", "key = 'tx_next'"), 1);
    }

    // On a store the other process holds, a guard that could not begin holds nothing: commit()
    // says nothing was stored, and a guard inside it holds nothing either. Within the busy spell
    // that followed, the next guard tries the lock once instead of waiting the busy time again;
    // once the lock is free a guard takes it and the spell ends.
    void busyStoreCommitsNothing()
    {
        auto busyWait = [] { return TestSql::scalar("PRAGMA busy_timeout").toInt(); };
        StoreLock other;
        QVERIFY(other.lock());
        {
            DbTransaction tx;
            QVERIFY(!tx.active());
            QVERIFY(tx.busy());
            {
                DbTransaction inner;
                QVERIFY(!inner.active());
                QVERIFY(inner.busy());
                QVERIFY(!inner.commit());
            }
            QVERIFY(!tx.commit());
        }
        QCOMPARE(busyWait(), Database::busyTimeoutMs());
        QVERIFY(StoreBusy::now());
        QElapsedTimer waited;
        waited.start();
        {
            DbTransaction again;
            QVERIFY(!again.active());
            QVERIFY(again.busy());
            QVERIFY(!again.commit());
        }
        QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(busyWait(), Database::busyTimeoutMs());
        QCOMPARE(keys(), QStringList());

        QVERIFY(other.release());
        {
            DbTransaction tx;
            QVERIFY(tx.active());
            QVERIFY(!tx.busy());
            put("tx_outer");
            QVERIFY(tx.commit());
        }
        QVERIFY(!StoreBusy::now());
        QCOMPARE(busyWait(), Database::busyTimeoutMs());
        QCOMPARE(keys(), QStringList{"tx_outer"});
    }

    // A guard with a short wait gives way to another connection's lock instead of waiting the
    // store's busy wait out, and logs nothing for it; with the store free it works as any guard.
    // Either way the store's own busy wait holds again once the guard ends.
    void shortWaitGivesWay()
    {
        auto busyWait = [] { return TestSql::scalar("PRAGMA busy_timeout").toInt(); };
        QCOMPARE(busyWait(), Database::busyTimeoutMs());
        const QString log = QDir::temp().filePath("tst_dbtransaction.log");
        QFile::remove(log);
        PlayerDaemonBase::setLogFilePath(log);
        {
            StoreLock other;
            QVERIFY(other.lock());
            QElapsedTimer waited;
            waited.start();
            DbTransaction tx(20);
            QVERIFY(!tx.active());
            QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
            QCOMPARE(busyWait(), 20);
        }
        QCOMPARE(busyWait(), Database::busyTimeoutMs());
        QVERIFY(!QFile::exists(log));
        {
            DbTransaction tx(20);
            QVERIFY(tx.active());
            QCOMPARE(busyWait(), 20);
            put("tx_outer");
            {
                DbTransaction inner(20);
                QVERIFY(inner.active());
                put("tx_inner");
                QVERIFY(inner.commit());
            }
            QVERIFY(tx.commit());
            QCOMPARE(busyWait(), Database::busyTimeoutMs());
        }
        QCOMPARE(keys(), (QStringList{"tx_outer", "tx_inner"}));
    }
};

HALVANA_TEST_MAIN_CORE(tst_dbtransaction)
#include "tst_dbtransaction.moc"
