// The recording journal: the recorder's writes of recording rows that wait for a locked store
// are on disk (0600, in the data folder) before the call returns and struck once the store has
// them; a torn last line is skipped and nothing written after it is lost; what a dead recorder
// left is applied in order, and applied twice changes nothing more than once.
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/RecordingRowWrites.h"
#include "data/StoreWriteQueue.h"
#include "support/RecorderLog.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

namespace {
using RecorderLog::logTexts;

QString addRow(int status)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordings (recording_id,status,channelId,startTime,endTime,title) "
                             "values ('',?,'4701','20240514100000','20240514101000','Nachrichten')"));
    q.addBindValue(status);
    return q.exec() ? q.lastInsertId().toString() : QString();
}

int statusOf(const QString& id)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select status from localRecordings where id = ?"));
    q.addBindValue(id);
    return q.exec() && q.next() ? q.value(0).toInt() : -999;
}

QStringList fileRows(const QString& id)
{
    QStringList rows;
    QSqlQuery q;
    q.prepare(QStringLiteral("select index_nr, filename from localRecording_files where localRecordingId = ? "
                             "order by rowid"));
    q.addBindValue(id.toLongLong());
    if (q.exec())
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    return rows;
}

QByteArray journalBytes()
{
    QFile f(RecordingJournal::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeJournal(const QByteArray& bytes)
{
    QFile f(RecordingJournal::filePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(bytes) == bytes.size();
}

QStringList ops(const QList<RecordingJournal::Entry>& entries)
{
    QStringList list;
    for (const RecordingJournal::Entry& e : entries)
        list << e.op + QLatin1Char(' ') + e.id;
    return list;
}

RecordingJournal::Entry entry(const QString& op, const QString& id, int status = 0)
{
    RecordingJournal::Entry e;
    e.op = op;
    e.id = id;
    e.status = status;
    return e;
}

// A recorder that died with its writes waiting: the lines it left.
QByteArray deadRecordersLines(const QString& id, const QString& file)
{
    return QByteArray("{\"w\":\"4242-dead\",\"seq\":1,\"op\":\"running\",\"id\":\"") + id.toUtf8()
           + "\"}\n{\"w\":\"4242-dead\",\"seq\":2,\"op\":\"file\",\"id\":\"" + id.toUtf8() + "\",\"file\":\""
           + file.toUtf8() + "\",\"n\":1}\n{\"w\":\"4242-dead\",\"seq\":3,\"op\":\"status\",\"id\":\"" + id.toUtf8()
           + "\",\"status\":2}\n";
}
}

class tst_recordingjournal : public QObject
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
        RecordingJournal::setEnabled(true);
    }
    void cleanup() { RecordingJournal::setEnabled(false); }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Entries come back in the order written; a struck one is gone; once all are struck the file
    // is empty. The file is the user's alone.
    void strike()
    {
        RecordingJournal::Entry a = entry(QStringLiteral("running"), QStringLiteral("7"));
        RecordingJournal::Entry b = entry(QStringLiteral("status"), QStringLiteral("7"), -3);
        RecordingJournal::Entry c = entry(QStringLiteral("taken"), QStringLiteral("8"));
        QVERIFY(RecordingJournal::append(a));
        QVERIFY(RecordingJournal::append(b));
        QVERIFY(RecordingJournal::append(c));
        QCOMPARE(QFileInfo(RecordingJournal::filePath()).absolutePath(),
                 QFileInfo(Database::databaseFilePath()).absolutePath());
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(RecordingJournal::filePath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"running 7", "status 7", "taken 8"}));
        QCOMPARE(RecordingJournal::pending().at(1).status, -3);

        RecordingJournal::strike({b.key()});
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"running 7", "taken 8"}));
        QCOMPARE(ops(RecordingJournal::notes(QStringLiteral("8"))), QStringList{"taken 8"});
        RecordingJournal::strikeNotes(QStringLiteral("8"));
        RecordingJournal::strike({a.key()});
        QVERIFY(RecordingJournal::pending().isEmpty());
        QCOMPARE(QFileInfo(RecordingJournal::filePath()).size(), 0);
    }

    // A line torn by a death mid-write is skipped, and what is appended after it is read whole;
    // lines that make no sense (an id that is no number, an unknown kind) are skipped too.
    void tornLine()
    {
        RecordingJournal::Entry a = entry(QStringLiteral("running"), QStringLiteral("7"));
        QVERIFY(RecordingJournal::append(a));
        QByteArray bytes = journalBytes();
        bytes += "{\"w\":\"1-x\",\"seq\":1,\"op\":\"toPlan\",\"id\":\"1 or 1=1\"}\n";
        bytes += "{\"w\":\"1-x\",\"seq\":2,\"op\":\"drop\",\"id\":\"7\"}\n";
        bytes += "{\"w\":\"1-x\",\"seq\":3,\"op\":\"status\",\"id\":\"7\",\"sta";
        QVERIFY(writeJournal(bytes));
        QCOMPARE(ops(RecordingJournal::pending()), QStringList{"running 7"});
        RecordingJournal::Entry b = entry(QStringLiteral("status"), QStringLiteral("7"), 2);
        QVERIFY(RecordingJournal::append(b));
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"running 7", "status 7"}));
        QCOMPARE(RecordingJournal::pending().at(1).status, 2);
    }

    // The store locked: the writes wait in the queue and are on disk when the calls return; once
    // the store is free they are written in order and struck. A write that did not wait is never
    // journalled.
    void waitingWritesJournalled()
    {
        const QString id = addRow(0);
        RecordingRowWrites::markRunning(id);
        QCOMPARE(statusOf(id), 1);
        QCOMPARE(journalBytes(), QByteArray());

        StoreLock other;
        QVERIFY(other.lock());
        RecordingRowWrites::addFile(id, QStringLiteral("/x/Aufnahmen//a.mp3"), 1);
        RecordingRowWrites::finish(id, 2);
        QCOMPARE(queue()->pending(), 2);
        const QList<RecordingJournal::Entry> left = RecordingJournal::pending();
        QCOMPARE(ops(left), (QStringList{"file " + id, "status " + id}));
        QCOMPARE(left.at(0).file, QStringLiteral("/x/Aufnahmen/a.mp3"));
        // A quit's own ends wait in memory only: the next recorder records such a row on.
        RecordingRowWrites::finishAtQuit(id, -3);
        RecordingRowWrites::finishStoppedEarly(id);
        RecordingRowWrites::returnToPlan(id);
        QCOMPARE(queue()->pending(), 5);
        QCOMPARE(RecordingJournal::pending().size(), 2);
        QVERIFY(logTexts().contains(QStringLiteral("aufnahme %1: Datei 1 (/x/Aufnahmen/a.mp3) wartet im Journal %2")
                                        .arg(id, RecordingJournal::filePath())));

        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, 10000);
        QCOMPARE(statusOf(id), 2);
        QCOMPARE(fileRows(id), QStringList{"1 /x/Aufnahmen/a.mp3"});
        QVERIFY(RecordingJournal::pending().isEmpty());
        QCOMPARE(journalBytes(), QByteArray());
    }

    // What a dead recorder left is applied in order by whoever comes next (the window's start-up
    // check, or the next recorder through its queue); applied again (a death between the write
    // and its strike) it changes nothing.
    void replayTwice_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::newRow("the window's start-up check") << false;
        QTest::newRow("the next recorder") << true;
    }
    void replayTwice()
    {
        QFETCH(bool, recorder);
        const QString id = addRow(0);
        const QByteArray lines = deadRecordersLines(id, QStringLiteral("/x/a.mp3"));
        for (int round = 0; round < 2; ++round) {
            QVERIFY(writeJournal(lines));
            if (recorder) {
                QCOMPARE(queue()->takeOverJournal(), 3);
                QCOMPARE(queue()->pending(), 0);
            } else {
                QVERIFY(StoreWriteQueue::applyJournal(100).isEmpty());
            }
            QCOMPARE(statusOf(id), 2);
            QCOMPARE(fileRows(id), QStringList{"1 /x/a.mp3"});
            QVERIFY(RecordingJournal::pending().isEmpty());
        }
        QVERIFY(logTexts().contains(QStringLiteral("aufnahme %1: Status 2 (%2) aus dem Journal nachgetragen")
                                        .arg(id, RecordingStatus::text(2))));
    }

    // The store locked when the next recorder comes: the journal's writes wait in its queue, ahead
    // of its own, and their row is passed over until they are in; the window's check applies none
    // of them out of order.
    void replayWhileLocked()
    {
        const QString id = addRow(0);
        QVERIFY(writeJournal(deadRecordersLines(id, QStringLiteral("/x/a.mp3"))));
        StoreLock other;
        QVERIFY(other.lock());
        QCOMPARE(StoreWriteQueue::applyJournal(50), QSet<QString>{id});
        QCOMPARE(queue()->takeOverJournal(), 3);
        RecordingRowWrites::finish(id, -3);
        QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>{id});
        QCOMPARE(statusOf(id), 0);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, 10000);
        QVERIFY(queue()->rowsWaitingForJournal().isEmpty());
        // The dead recorder's end came first: the later finish found the row ended.
        QCOMPARE(statusOf(id), 2);
        QVERIFY(RecordingJournal::pending().isEmpty());
    }

    // A journal that cannot be written (here a folder in its place) is logged; the writes still
    // wait in memory and land.
    void unwritableJournal()
    {
        QVERIFY(QDir().mkpath(RecordingJournal::filePath()));
        const QString id = addRow(0);
        StoreLock other;
        QVERIFY(other.lock());
        RecordingRowWrites::markRunning(id);
        QVERIFY(logTexts().filter(QStringLiteral("Journal nicht schreibbar: ") + RecordingJournal::filePath()).size()
                == 1);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), 1, 10000);
        QVERIFY(QDir(RecordingJournal::filePath()).removeRecursively());
    }
};

HALVANA_TEST_MAIN_CORE(tst_recordingjournal)
#include "tst_recordingjournal.moc"
