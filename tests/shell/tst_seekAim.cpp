// The player bar's seek aim: a jump counts from the target still pending, stays within the file,
// and the bar follows what is heard again once the target was heard, or lost.
#include "shell/SeekAim.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_seekAim : public QObject
{
    Q_OBJECT

private slots:
    void jumps_data()
    {
        QTest::addColumn<QList<int>>("steps"); // seconds per jump, all at once
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QList<int>>("targets"); // -1: no seek

        QTest::newRow("five >> from 2 s")
            << QList<int>{15, 15, 15, 15, 15} << 2 << 100 << QList<int>{17, 32, 47, 62, 77};
        QTest::newRow("five << from 90 s")
            << QList<int>{-15, -15, -15, -15, -15} << 90 << 100 << QList<int>{75, 60, 45, 30, 15};
        QTest::newRow("<< stops at the start") << QList<int>{-15, -15, -15} << 20 << 100 << QList<int>{5, 0, 0};
        QTest::newRow(">> at or past the end: none, the aim stays")
            << QList<int>{15, 15, 15, -15} << 60 << 90 << QList<int>{75, -1, -1, 60};
        QTest::newRow(">> then <<") << QList<int>{15, -15, -15} << 30 << 100 << QList<int>{45, 30, 15};
        QTest::newRow("a stream: the plain sum") << QList<int>{15, 15} << 0 << 0 << QList<int>{15, 30};
    }
    void jumps()
    {
        QFETCH(QList<int>, steps);
        QFETCH(int, shown);
        QFETCH(int, duration);
        QFETCH(QList<int>, targets);
        SeekAim aim;
        QList<int> got;
        for (int by : steps)
            got << aim.jump(shown, by, duration, 1000);
        QCOMPARE(got, targets);
    }

    // What is heard after the jumps: shown once it is at the target (within a second, in either
    // direction), or once the target has waited too long; until then not.
    void heard_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("the old second") << 10 << qint64(100) << false;
        QTest::newRow("the target") << 40 << qint64(100) << true;
        QTest::newRow("a second before it") << 39 << qint64(100) << true;
        QTest::newRow("a second past it") << 41 << qint64(100) << true;
        QTest::newRow("two seconds before it") << 38 << qint64(100) << false;
        QTest::newRow("lost: never heard there") << 12 << SeekAim::kLostAfterMs << true;
    }
    void heard()
    {
        QFETCH(int, position);
        QFETCH(qint64, afterMs);
        QFETCH(bool, shown);
        SeekAim aim;
        QCOMPARE(aim.jump(10, 15, 100, 0), 25);
        QCOMPARE(aim.jump(10, 15, 100, 0), 40);
        QCOMPARE(aim.shows(position, afterMs), shown);
        // Once shown the aim is over: the next jump counts from what the bar shows.
        QCOMPARE(aim.pending(), !shown);
        QCOMPARE(aim.jump(position, 15, 100, afterMs), shown ? position + 15 : 55);
    }

    void nothingPendingShowsAll()
    {
        SeekAim aim;
        QVERIFY(aim.shows(7, 0));
        aim.aimAt(30, 0);
        QVERIFY(!aim.shows(7, 10));
        aim.reset();
        QVERIFY(aim.shows(7, 20));
    }
};

HALVANA_TEST_MAIN_CORE(tst_seekAim)
#include "tst_seekAim.moc"
