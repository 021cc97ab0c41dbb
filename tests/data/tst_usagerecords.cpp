/*
 * Checks the rows that usage tracking leaves in listen_time and podcast_usage by reading them with
 * the grouping, order and limit their reader relies on. Every test starts on a fresh store, so ids
 * begin at 1.
 */
#include "data/Database.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"

#include <QSqlQuery>
#include <QtTest>

class tst_usagerecords : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestDatabase::fresh(); }

    void listenRowsAsTheUploadReadsThem()
    {
        Database* db = Database::instance();
        // The quotes and the question mark in the address must come back unchanged, which shows
        // they do not disturb the statement.
        db->addUsageTracking("4711", "20240301120000", "20240301123000", "http://example.org/live?a='b'", 3);
        db->addUsageTracking("12", "20240302080000", "20240302080500", "http://x/y", 0);
        QSqlQuery q;
        // typeof() tells a stored number from its text form, which toInt() alone would hide.
        QVERIFY(q.exec("select id,stream_id,von,bis,durationconnect,url,typeof(durationconnect) from listen_time "
                       "order by id limit 50"));
        QVERIFY(q.next());
        const qint64 first = q.value(0).toLongLong();
        QCOMPARE(q.value(1).toString(), QStringLiteral("4711"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("20240301120000"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("20240301123000"));
        QCOMPARE(q.value(4).toInt(), 3);
        QCOMPARE(q.value(5).toString(), QStringLiteral("http://example.org/live?a='b'"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("integer"));
        QVERIFY(q.next());
        // Ids rise by one in the order of the calls.
        QCOMPARE(q.value(0).toLongLong(), first + 1);
        QVERIFY(!q.next());
    }

    void podcastPlaysAreCountedPerPodcast()
    {
        Database* db = Database::instance();
        db->addPodcastTracking("77");
        db->addPodcastTracking("77");
        db->addPodcastTracking("5");
        QSqlQuery q;
        QVERIFY(q.exec("select group_concat(id),podcast_id,count(podcast_id) from podcast_usage group by podcast_id "
                       "order by podcast_id limit 50"));
        QStringList groups;
        while (q.next())
            groups << q.value(1).toString() + ":" + q.value(2).toString() + ":" + q.value(0).toString();
        // Each entry reads podcast, plays, row ids: "77:2:1,2" is podcast 77, played twice, in
        // rows 1 and 2. Podcast 5 was added last and has row 3.
        QCOMPARE(groups, (QStringList{"5:1:3", "77:2:1,2"}));
    }
};

HALVANA_TEST_MAIN_CORE(tst_usagerecords)
#include "tst_usagerecords.moc"
