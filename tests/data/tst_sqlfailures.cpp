/*
 * Checks what the log shows when a write to the store fails. Each data row names a table, a call
 * that writes to it, a piece of the expected statement and the values that must stay out of the
 * log. The test drops the table, makes the call and compares the log before and after, so just the
 * lines the call added are judged. A last test makes sure that a successful write adds no line.
 */
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QFile>
#include <QtTest>

#include <functional>

using StoreCall = std::function<void(Database*)>;
// Lets QtTest carry the std::function as a column type in addColumn() and QFETCH.
Q_DECLARE_METATYPE(StoreCall)

namespace {
// A log that cannot be opened counts as empty, which is the normal state before the first line is
// written.
QByteArray readLog()
{
    QFile f(PlayerDaemonBase::logFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Relies on the log only growing: the size of the earlier content is the offset of the new part.
// It is cut in bytes before decoding, since characters and UTF-8 bytes may differ in number. Blank
// lines are left out.
QStringList linesAfter(const QByteArray& before, const QByteArray& after)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(after.mid(before.size())).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}
}

// A statement that fails leaves one log line with its text and the driver's error, never a value.
class tst_sqlfailures : public QObject
{
    Q_OBJECT
private slots:
    void init() { TestDatabase::fresh(); }

    void failedStatementIsLoggedWithoutValues_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<StoreCall>("call");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("listening time") << "listen_time" << StoreCall([](Database* db) {
            db->addUsageTracking("480071", "20240301120000", "20240301123000", "http://private.example/hidden", 3);
        }) << "insert into listen_time (stream_id,von,bis,url,durationconnect)"
                                        << QStringList{"480071", "20240301120000", "private.example"};
        // The expected text holds the placeholder :podcastid, so the statement is logged as
        // prepared and not with 990017 filled in.
        QTest::newRow("podcast play") << "podcast_usage"
                                      << StoreCall([](Database* db) { db->addPodcastTracking("990017"); })
                                      << "insert into podcast_usage (podcast_id) values (:podcastid)"
                                      << QStringList{"990017"};
        QTest::newRow("own station") << "rdb_user_stations" << StoreCall([](Database* db) {
            // Both addresses contain ".example", so that one entry in the values covers the two of
            // them.
            db->addUserStation("Geheimsender", "http://home.example/own", "http://stream.example/own", "Jazzgenre", 7);
        }) << "insert into rdb_user_stations"
                                     << QStringList{"Geheimsender", ".example", "Jazzgenre"};
        QTest::newRow("episode listened")
            << "podcasts_folgen"
            << StoreCall([](Database* db) { db->increasePodcastFolgeListenCount("http://feed.example/ep.mp3"); })
            << "update podcasts_folgen set listen_count = listen_count+1" << QStringList{"feed.example"};
    }
    void failedStatementIsLoggedWithoutValues()
    {
        QFETCH(QString, table);
        QFETCH(StoreCall, call);
        QFETCH(QString, statement);
        QFETCH(QStringList, values);

        // With the table gone the call's statement fails with SQLite's "no such table".
        QVERIFY(TestSql::exec("drop table " + table));
        // Read after the drop, so that anything logged by the drop itself is not counted.
        const QByteArray before = readLog();
        call(Database::instance());
        const QStringList lines = linesAfter(before, readLog());

        // Has to come first: it ends the test on a mismatch, and lines[0] is used from here on.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(statement), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("no such table: " + table), qPrintable(lines[0]));
        for (const QString& value : values)
            QVERIFY2(!lines[0].contains(value), qPrintable(lines[0]));
    }

    void successfulStatementLogsNothing()
    {
        const QByteArray before = readLog();
        Database::instance()->addPodcastTracking("5");
        QCOMPARE(linesAfter(before, readLog()), QStringList());
        QCOMPARE(TestSql::count("podcast_usage"), 1);
    }
};

HALVANA_TEST_MAIN_CORE(tst_sqlfailures)
#include "tst_sqlfailures.moc"
