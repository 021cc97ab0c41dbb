// The recording journal: the recorder's writes of recording rows that wait for a locked store
// are on disk (0600, in the data folder) before the call returns and struck once the store has
// them; a torn last line is skipped and nothing written after it is lost; what a dead recorder
// left is applied in order, and applied twice changes nothing more than once.
#include "audio/RecordingFileMark.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "data/RecordingJournal.h"
#include "data/RecordingRowWrites.h"
#include "data/StoreWriteQueue.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "service/JournalFileCheck.h"
#include "support/RecorderLog.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// How long a test waits for the store's writes: room for a slow two-core machine beside other
// work, no figure under test.
constexpr int kRoomMs = 60000;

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

// A file the writer made for the row in folder: some bytes, marked for the row where the folder
// keeps marks.
QString madeFile(const QString& folder, const QString& name, const QString& id)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'x')) != 4096)
        return QString();
    f.close();
    RecordingFileMark::set(path, id);
    return path;
}

int countOf(const QStringList& texts, const QString& part)
{
    int n = 0;
    for (const QString& t : texts)
        n += t.contains(part) ? 1 : 0;
    return n;
}

// The store's file closed, as when it could not be opened (a data folder the user cannot write).
void closeStore()
{
    QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).close();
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
    const StoreWriteQueue::FileCheck check = &JournalFileCheck::check;
    QString m_folder;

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
        m_folder = TestEnv::home() + QStringLiteral("/Aufnahmen");
        QDir(m_folder).removeRecursively();
        QDir(m_folder + QStringLiteral(".fort")).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        settingsBase::setRecordingFolder(m_folder);
    }
    void cleanup()
    {
        Clock::setNow(QDateTime());
        RecordingJournal::setEnabled(false);
        if (!Database::isOpen())
            Database::instance()->finishOpening();
        // Nothing of one case waits into the next.
        StoreWriteQueue::flushBeforeExit(2000);
    }
    void cleanupTestCase() { Database::destroyInstance(); }

    // Entries come back in the order written; a struck one is gone; once all are struck the file
    // is empty. The file is the user's alone.
    void strike()
    {
        // Rows that run: the notes of others go whenever the file is rewritten.
        const QString seven = addRow(1);
        const QString eight = addRow(0);
        RecordingJournal::Entry a = entry(QStringLiteral("running"), seven);
        RecordingJournal::Entry b = entry(QStringLiteral("status"), seven, -3);
        RecordingJournal::Entry c = entry(QStringLiteral("taken"), eight);
        QVERIFY(RecordingJournal::append(a));
        QVERIFY(RecordingJournal::append(b));
        QVERIFY(RecordingJournal::append(c));
        QCOMPARE(QFileInfo(RecordingJournal::filePath()).absolutePath(),
                 QFileInfo(Database::databaseFilePath()).absolutePath());
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(RecordingJournal::filePath()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(ops(RecordingJournal::pending()),
                 (QStringList{"running " + seven, "status " + seven, "taken " + eight}));
        QCOMPARE(RecordingJournal::pending().at(1).status, -3);

        RecordingJournal::strike({b.key()});
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"running " + seven, "taken " + eight}));
        QCOMPARE(ops(RecordingJournal::notes(eight)), QStringList{"taken " + eight});
        RecordingJournal::strikeNotes(eight);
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
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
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
        const QString file = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        const QByteArray lines = deadRecordersLines(id, file);
        for (int round = 0; round < 2; ++round) {
            QVERIFY(writeJournal(lines));
            if (recorder) {
                QCOMPARE(queue()->takeOverJournal(check), 3);
                QCOMPARE(queue()->pending(), 0);
            } else {
                QVERIFY(StoreWriteQueue::applyJournal(100, check).isEmpty());
            }
            QCOMPARE(statusOf(id), 2);
            QCOMPARE(fileRows(id), QStringList{"1 " + file});
            QVERIFY(RecordingJournal::pending().isEmpty());
        }
        QVERIFY(logTexts().contains(QStringLiteral("aufnahme %1: Status 2 (%2) aus dem Journal nachgetragen")
                                        .arg(id, RecordingStatus::text(2))));
        // Said only of what changed the row: the first round's three writes.
        QCOMPARE(countOf(logTexts(), QStringLiteral("aus dem Journal nachgetragen")), 3);
    }

    // The store locked, or not open yet (a data folder the recorder could not write), when the
    // next recorder comes: the journal's writes wait, ahead of its own, and their row is passed
    // over until they are in; the window's check applies none of them out of order. A store that
    // is not open takes nothing up: the journal stays whole until it opens, and a write made
    // meanwhile waits for it too.
    void replayWhileLocked_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("locked") << false;
        QTest::newRow("not open yet") << true;
    }
    void replayWhileLocked()
    {
        QFETCH(bool, closed);
        const QString id = addRow(0);
        const QString file = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        QVERIFY(writeJournal(deadRecordersLines(id, file)));
        StoreLock other;
        if (closed)
            closeStore();
        else
            QVERIFY(other.lock());
        QCOMPARE(StoreWriteQueue::applyJournal(50, check), QSet<QString>{id});
        QCOMPARE(RecordingJournal::pending().size(), 3);
        QCOMPARE(queue()->takeOverJournal(check), closed ? -1 : 3);
        RecordingRowWrites::finish(id, -3);
        QCOMPARE(queue()->pending(), closed ? 1 : 4);
        QCOMPARE(RecordingJournal::pending().size(), 4);
        if (closed) {
            QVERIFY(queue()->rowsWaitingForJournal().isEmpty());
            QVERIFY(Database::instance()->finishOpening());
            QCOMPARE(queue()->takeOverJournal(check), 3);
        }
        QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>{id});
        QCOMPARE(statusOf(id), 0);
        if (!closed)
            QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
        QVERIFY(queue()->rowsWaitingForJournal().isEmpty());
        // The dead recorder's end came first: the later finish found the row ended.
        QCOMPARE(statusOf(id), 2);
        QCOMPARE(fileRows(id), QStringList{"1 " + file});
        QVERIFY(RecordingJournal::pending().isEmpty());
    }

    // The window's start-up check, and a recorder, meet a journal while their store is not open:
    // it is kept whole, and applied once the store opens.
    void keptUntilTheStoreOpens_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::newRow("the window's start-up check") << false;
        QTest::newRow("the next recorder") << true;
    }
    void keptUntilTheStoreOpens()
    {
        QFETCH(bool, recorder);
        const QString id = addRow(0);
        const QString file = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        const QByteArray lines = deadRecordersLines(id, file);
        QVERIFY(writeJournal(lines));
        closeStore();
        if (recorder)
            QCOMPARE(queue()->takeOverJournal(check), -1);
        else
            QCOMPARE(StoreWriteQueue::applyJournal(50, check), QSet<QString>{id});
        QCOMPARE(journalBytes(), lines);

        QVERIFY(Database::instance()->finishOpening());
        QCOMPARE(statusOf(id), 0);
        if (recorder) {
            QCOMPARE(queue()->takeOverJournal(check), 3);
            QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
        } else {
            QVERIFY(StoreWriteQueue::applyJournal(50, check).isEmpty());
        }
        QCOMPARE(statusOf(id), 2);
        QCOMPARE(fileRows(id), QStringList{"1 " + file});
        QCOMPARE(journalBytes(), QByteArray());
    }

    // A write a recorder makes twice in a row (the mark "running" when the row is taken and when
    // its recording is set up, a final status at the end and as the writer closes) is queued and
    // journalled once; whoever asked is told once it is in.
    void journalledOnce()
    {
        const QString id = addRow(0);
        StoreLock other;
        QVERIFY(other.lock());
        const QString file = m_folder + QStringLiteral("/a.mp3");
        RecordingRowWrites::markRunning(id);
        RecordingRowWrites::addFile(id, file, 1);
        RecordingRowWrites::markRunning(id);
        int told = 0;
        RecordingRowWrites::finish(id, 2, [&] { ++told; });
        RecordingRowWrites::finish(id, 2, [&] { ++told; });
        QCOMPARE(queue()->pending(), 3);
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"running " + id, "file " + id, "status " + id}));
        QCOMPARE(countOf(logTexts(), QStringLiteral("wartet im Journal")), 3);
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
        QCOMPARE(told, 2);
        QCOMPARE(statusOf(id), 2);
        QCOMPARE(fileRows(id), QStringList{"1 " + file});
        QCOMPARE(journalBytes(), QByteArray());
    }

    // A replayed write applies only to a row that exists and stands as it expects, and a file
    // row only for a file of the recording: right in the folder its writer made it in, that
    // folder a recording (or fallback) folder, a regular file, marked for the row where the
    // folder keeps marks. Lines that make no sense are refused. Nothing refused is said to be
    // carried over, and the journal keeps none of it; a file whose folder is none of today's
    // stays there, its row waiting. Each case is applied by the window's check and then by a
    // recorder.
    void replayRefused_data()
    {
        QTest::addColumn<int>("rowStatus"); // -1: the row was deleted
        // The line's op and its fields; %1 the row's id, %2 a file of it in the recording folder,
        // %3 one outside the folders, %4 a link in the recording folder to that one, %5 a file in
        // the recording folder marked for another row, %6 the file %2 named through "sub/..",
        // %7 the recording folder.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("statusAfter");
        QTest::addColumn<int>("fileRowsAfter");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("held");
        const QString file = QStringLiteral("\"op\":\"file\",\"id\":\"%1\",\"file\":\"%2\",\"n\":1");
        const QString withFolder = file + QStringLiteral(",\"dir\":\"%7\"");
        const QString status = QStringLiteral("\"op\":\"status\",\"id\":\"%1\",\"status\":");
        QTest::newRow("a file of the recording") << 1 << file << 1 << 1 << true << false;
        QTest::newRow("a file of the recording, its folder given") << 1 << withFolder << 1 << 1 << true << false;
        QTest::newRow("a file in a folder that is none of today's")
            << 1 << QString(file).replace("%2", "%3") << 1 << 0 << false << true;
        QTest::newRow("a file outside its writer's folder")
            << 1 << QString(withFolder).replace("%2", "%3") << 1 << 0 << false << false;
        QTest::newRow("a link to a file outside") << 1 << QString(file).replace("%2", "%4") << 1 << 0 << false << false;
        QTest::newRow("a file marked for another row")
            << 1 << QString(file).replace("%2", "%5") << 1 << 0 << false << false;
        QTest::newRow("a file named through sub/..")
            << 1 << QString(file).replace("%2", "%6") << 1 << 0 << false << false;
        QTest::newRow("a file of a deleted row") << -1 << file << -999 << 0 << false << false;
        QTest::newRow("a file of a finished row") << 2 << file << 2 << 0 << false << false;
        QTest::newRow("an end of a finished row") << 2 << status + "-3" << 2 << 0 << false << false;
        QTest::newRow("an end of a planned row") << 0 << status + "2" << 0 << 0 << false << false;
        QTest::newRow("a status beyond int") << 1 << status + "4294967296" << 1 << 0 << false << false;
        QTest::newRow("a status that ends nothing") << 1 << status + "0" << 1 << 0 << false << false;
        QTest::newRow("a status that is no whole number") << 1 << status + "2.5" << 1 << 0 << false << false;
        QTest::newRow("an id with spaces")
            << 1 << QString(status + "2").replace("\"%1\"", "\" %1 \"") << 1 << 0 << false << false;
        QTest::newRow("an id with a sign")
            << 1 << QString(status + "2").replace("\"%1\"", "\"+%1\"") << 1 << 0 << false << false;
    }
    void replayRefused()
    {
        QFETCH(int, rowStatus);
        QFETCH(QString, line);
        QFETCH(int, statusAfter);
        QFETCH(int, fileRowsAfter);
        QFETCH(bool, changes);
        QFETCH(bool, held);
        const QString id = addRow(qMax(0, rowStatus));
        if (rowStatus < 0)
            QVERIFY(QSqlQuery().exec(QStringLiteral("delete from localRecordings where id = %1").arg(id.toLongLong())));
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString inFolder = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        const QString outside = madeFile(elsewhere.path(), QStringLiteral("a.mp3"), id);
        const QString link = m_folder + QStringLiteral("/b.mp3");
        QVERIFY(QFile::link(outside, link));
        const QString others = madeFile(m_folder, QStringLiteral("c.mp3"), QString::number(id.toLongLong() + 1000));
        if (line.contains(QLatin1String("%5"))
            && RecordingFileMark::read(others, nullptr) != RecordingFileMark::State::Marked)
            QSKIP("the test folder keeps no marks");
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub")));
        line.replace(QLatin1String("%1"), id)
            .replace(QLatin1String("%2"), inFolder)
            .replace(QLatin1String("%3"), outside)
            .replace(QLatin1String("%4"), link)
            .replace(QLatin1String("%5"), others)
            .replace(QLatin1String("%6"), m_folder + QStringLiteral("/sub/../a.mp3"))
            .replace(QLatin1String("%7"), m_folder);
        const QByteArray bytes =
            (QStringLiteral("{\"w\":\"4242-dead\",\"seq\":1,") + line + QStringLiteral("}\n")).toUtf8();
        const QSet<QString> waiting = held ? QSet<QString>{id} : QSet<QString>{};
        for (int round = 0; round < 2; ++round) {
            QVERIFY(writeJournal(bytes));
            if (round == 0) {
                QCOMPARE(StoreWriteQueue::applyJournal(100, check), waiting);
            } else {
                QVERIFY(queue()->takeOverJournal(check) >= 0);
                QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
                QCOMPARE(queue()->rowsWaitingForJournal(), waiting);
            }
            QCOMPARE(statusOf(id), statusAfter);
            QCOMPARE(fileRows(id).size(), fileRowsAfter);
            QCOMPARE(TestSql::count(QStringLiteral("localRecording_files")), fileRowsAfter);
            QCOMPARE(RecordingJournal::pending().size(), held ? 1 : 0);
            if (!held)
                QCOMPARE(journalBytes(), QByteArray());
        }
        QCOMPARE(countOf(logTexts(), QStringLiteral("aus dem Journal nachgetragen")), changes ? 1 : 0);
    }

    // A file entry whose file cannot be told now (its folder is none of today's: changed in the
    // settings since; its folder is not there: a drive not mounted yet) stays in the journal, and
    // its row waits for it, until it can be told: then it gets its one file row and only then
    // leaves the journal. An entry of an older build (no folder, no time) is held the same way,
    // and so is one written more than a day ago (a computer that was off) or stamped ahead of
    // the clock; the wall clock moved by days either way changes nothing.
    void heldUntilItsFileCanBeTold_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("writtenHoursAgo");
        QTest::newRow("folder changed in the settings") << "settings" << 0;
        QTest::newRow("folder not there") << "unmounted" << 0;
        QTest::newRow("an older build's entry") << "old" << 0;
        QTest::newRow("written 25 h ago, folder not there") << "unmounted" << 25;
        QTest::newRow("written a day ahead") << "settings" << -24;
    }
    void heldUntilItsFileCanBeTold()
    {
        QFETCH(QString, why);
        QFETCH(int, writtenHoursAgo);
        const QString id = addRow(1);
        const QString file = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        QVERIFY(!file.isEmpty());
        // The line the writer's queue journals, as a dead recorder left it (a writer of its own
        // for each case: a held entry is logged once per process).
        static int run = 0;
        QString line = QStringLiteral("{\"w\":\"4242-held%1\",\"seq\":1,\"op\":\"file\",\"id\":\"%2\","
                                      "\"file\":\"%3\",\"n\":1")
                           .arg(++run)
                           .arg(id, file);
        if (why != QLatin1String("old"))
            line += QStringLiteral(",\"dir\":\"%1\",\"t\":%2")
                        .arg(m_folder)
                        .arg(QDateTime::currentMSecsSinceEpoch() - writtenHoursAgo * 3600LL * 1000);
        line += QStringLiteral("}\n");
        QVERIFY(writeJournal(line.toUtf8()));
        const QString other = TestEnv::home() + QStringLiteral("/Anderswo");
        QVERIFY(QDir().mkpath(other));
        const QString away = m_folder + QStringLiteral(".fort");
        if (why == QLatin1String("unmounted"))
            QVERIFY(QDir().rename(m_folder, away));
        else
            settingsBase::setRecordingFolder(other);

        // The window's check, then a recorder, at two passes: one with the wall clock two days
        // ahead, one two days behind.
        QCOMPARE(StoreWriteQueue::applyJournal(100, check), QSet<QString>{id});
        for (int pass = 0; pass < 2; ++pass) {
            Clock::setNow(QDateTime::currentDateTime().addDays(pass == 0 ? 2 : -2));
            QCOMPARE(queue()->takeOverJournal(check), 0);
            QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>{id});
            QVERIFY(queue()->holdsJournalWrites());
            QCOMPARE(fileRows(id), QStringList());
            QCOMPARE(RecordingJournal::pending().size(), 1);
        }
        Clock::setNow(QDateTime());
        // Its file counts as the row's own.
        QCOMPARE(queue()->filesWaiting(), QSet<QString>{file});

        if (why == QLatin1String("unmounted"))
            QVERIFY(QDir().rename(away, m_folder));
        else
            settingsBase::setRecordingFolder(m_folder);
        QCOMPARE(queue()->takeOverJournal(check), 1);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
        QCOMPARE(fileRows(id), QStringList{QStringLiteral("1 ") + file});
        QCOMPARE(journalBytes(), QByteArray());
        QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>());
        QCOMPARE(countOf(logTexts(), QStringLiteral("bleibt im Journal")), 1);
        QCOMPARE(countOf(logTexts(), QStringLiteral("aus dem Journal nachgetragen")), 1);
        QCOMPARE(countOf(logTexts(), QStringLiteral("seit einem Tag nicht zu pruefen")), 0);
    }

    // Such an entry is refused only once running recorders have held it a day, counted on their
    // steady clocks from the first take-up that held it: the window's check never refuses it,
    // however long it waits, and a recorder that starts again goes on from the hold the last one
    // noted in the journal.
    void refusedAfterADayHeldByRecorders()
    {
        const QString id = addRow(1);
        const QString file = madeFile(m_folder, QStringLiteral("a.mp3"), id);
        QVERIFY(!file.isEmpty());
        // Written a month ago: no recorder has held it yet.
        const QString line = QStringLiteral("{\"w\":\"4242-day\",\"seq\":1,\"op\":\"file\",\"id\":\"%1\","
                                            "\"file\":\"%2\",\"n\":1,\"dir\":\"%3\",\"t\":%4}\n")
                                 .arg(id, file, m_folder)
                                 .arg(QDateTime::currentDateTime().addDays(-30).toMSecsSinceEpoch());
        QVERIFY(writeJournal(line.toUtf8()));
        const QString other = TestEnv::home() + QStringLiteral("/Anderswo");
        QVERIFY(QDir().mkpath(other));
        settingsBase::setRecordingFolder(other);
        const qint64 hour = 3600LL * 1000;

        Clock::advanceSteady(2 * StoreWriteQueue::HoldFileMs);
        QCOMPARE(StoreWriteQueue::applyJournal(100, check), QSet<QString>{id});
        // A recorder holds it 20 h: its first take-up starts the hold, a later one notes it.
        QCOMPARE(queue()->takeOverJournal(check), 0);
        QCOMPARE(RecordingJournal::pending().value(0).heldMs, qint64(0));
        Clock::advanceSteady(20 * hour);
        QCOMPARE(queue()->takeOverJournal(check), 0);
        QVERIFY(RecordingJournal::pending().value(0).heldMs >= 20 * hour);
        // The next recorder: 3 h more are held, 2 h after that it is a day.
        TestDatabase::reopen();
        settingsBase::setRecordingFolder(other);
        RecordingJournal::setEnabled(true);
        QCOMPARE(queue()->takeOverJournal(check), 0);
        Clock::advanceSteady(3 * hour);
        QCOMPARE(queue()->takeOverJournal(check), 0);
        QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>{id});
        QCOMPARE(StoreWriteQueue::applyJournal(100, check), QSet<QString>{id});
        Clock::advanceSteady(2 * hour);
        QCOMPARE(queue()->takeOverJournal(check), 0);
        QVERIFY(!queue()->holdsJournalWrites());
        QCOMPARE(queue()->rowsWaitingForJournal(), QSet<QString>());
        QCOMPARE(fileRows(id), QStringList());
        QCOMPARE(journalBytes(), QByteArray());
        QCOMPARE(countOf(logTexts(), QStringLiteral("seit einem Tag nicht zu pruefen")), 1);
    }

    // The store keeps the path that was checked, resolved: a line naming a file through "sub/.."
    // is refused (the writer never names one so), so a later delete of the recording removes
    // nothing outside its folder and a file with a row gets no second one; a recording folder
    // reached through a link gives the file's row its resolved path, and a file with a row under
    // the other spelling gets none.
    void resolvedPaths_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sub/.. with sub a link out of the folder") << "link";
        QTest::newRow("sub/.. with sub a folder") << "folder";
        QTest::newRow("a recording folder through a link") << "linkedFolder";
    }
    void resolvedPaths()
    {
        QFETCH(QString, how);
        const QString id = addRow(1);
        const QString documents = TestEnv::home() + QStringLiteral("/Dokumente");
        QVERIFY(QDir().mkpath(documents));
        // The user's own file, beside the recording folder.
        const QString users = documents + QStringLiteral("/x.mp3");
        {
            QFile f(users);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(100, 'u')) == 100);
        }
        const QString own = madeFile(m_folder, QStringLiteral("x.mp3"), id);
        QString named;
        QStringList rowsAfter;
        if (how == QLatin1String("link")) {
            QVERIFY(QFile::link(documents, m_folder + QStringLiteral("/sub")));
            named = m_folder + QStringLiteral("/sub/../x.mp3");
        } else if (how == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub")));
            RecordingRowWrites::addFile(id, own, 1);
            QTRY_COMPARE(queue()->pending(), 0);
            named = m_folder + QStringLiteral("/sub/../x.mp3");
            rowsAfter << QStringLiteral("1 ") + own;
        } else {
            const QString linked = TestEnv::home() + QStringLiteral("/Verweis");
            QVERIFY(QFile::link(m_folder, linked));
            settingsBase::setRecordingFolder(linked);
            // The writer's row for one file under the link's spelling; the other only in the journal.
            RecordingRowWrites::addFile(id, linked + QStringLiteral("/x.mp3"), 1);
            QTRY_COMPARE(queue()->pending(), 0);
            const QString second = madeFile(m_folder, QStringLiteral("y.mp3"), id);
            QVERIFY(!second.isEmpty());
            rowsAfter << QStringLiteral("1 ") + linked + QStringLiteral("/x.mp3")
                      << QStringLiteral("2 ") + QFileInfo(m_folder).canonicalFilePath() + QStringLiteral("/y.mp3");
            named = linked + QStringLiteral("/x.mp3");
        }
        QByteArray lines =
            QStringLiteral("{\"w\":\"4242-dead\",\"seq\":1,\"op\":\"file\",\"id\":\"%1\",\"file\":\"%2\","
                           "\"n\":1}\n")
                .arg(id, named)
                .toUtf8();
        if (how == QLatin1String("linkedFolder"))
            lines += QStringLiteral("{\"w\":\"4242-dead\",\"seq\":2,\"op\":\"file\",\"id\":\"%1\",\"file\":\"%2\","
                                    "\"n\":2}\n")
                         .arg(id, settingsBase::getRecordingFolder() + QStringLiteral("/y.mp3"))
                         .toUtf8();
        // Taken up twice: by the window's check and by a recorder.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(writeJournal(lines));
            if (round == 0) {
                QVERIFY(StoreWriteQueue::applyJournal(100, check).isEmpty());
            } else {
                QVERIFY(queue()->takeOverJournal(check) >= 0);
                QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
            }
            QCOMPARE(fileRows(id), rowsAfter);
            QCOMPARE(TestSql::count(QStringLiteral("localRecording_files")), rowsAfter.size());
            QCOMPARE(journalBytes(), QByteArray());
        }

        QStandardItemModel list(1, 1);
        list.setData(list.index(0, 0), id, kalvoroDataModel::IdRole);
        Database::instance()->deleteLocalRecording(list.index(0, 0));
        QCOMPARE(statusOf(id), -999);
        QVERIFY(QFileInfo::exists(users));
        QCOMPARE(QFileInfo(users).size(), 100);
    }

    // The journal stays small: what is done, what makes no sense and the notes of rows that no
    // longer run (finished, deleted) go whenever it is rewritten, here as a recorder takes it up;
    // the notes of a row still running and a write still waiting stay, in their order.
    void compacted()
    {
        const QString running = addRow(1);
        const QString finished = addRow(2);
        const QString deleted = addRow(1);
        QVERIFY(
            QSqlQuery().exec(QStringLiteral("delete from localRecordings where id = %1").arg(deleted.toLongLong())));
        QByteArray bytes;
        int seq = 0;
        auto note = [&](const QString& op, const QString& id) {
            bytes += QStringLiteral("{\"w\":\"4242-dead\",\"seq\":%1,\"op\":\"%2\",\"id\":\"%3\",\"status\":-2}\n")
                         .arg(++seq)
                         .arg(op, id)
                         .toUtf8();
        };
        for (int i = 0; i < 2000; ++i) {
            note(QStringLiteral("cause"), finished);
            note(QStringLiteral("taken"), deleted);
            bytes += "{\"struck\":\"4242-dead:" + QByteArray::number(seq) + "\"}\n";
            bytes += "{\"w\":\"4242-dead\",\"seq\":1,\"op\":\"status\",\"id\":\"7 \",\"status\":2}\n";
        }
        note(QStringLiteral("cause"), running);
        bytes += QStringLiteral("{\"w\":\"4242-dead\",\"seq\":%1,\"op\":\"status\",\"id\":\"%2\",\"status\":2}\n")
                     .arg(++seq)
                     .arg(running)
                     .toUtf8();
        QVERIFY(writeJournal(bytes));
        QVERIFY(bytes.size() > 200000);

        StoreLock other;
        QVERIFY(other.lock());
        QCOMPARE(queue()->takeOverJournal(check), 1);
        QCOMPARE(ops(RecordingJournal::pending()), (QStringList{"cause " + running, "status " + running}));
        QVERIFY2(journalBytes().size() < 300, journalBytes().constData());
        QVERIFY(other.release());
        QTRY_COMPARE_WITH_TIMEOUT(queue()->pending(), 0, kRoomMs);
        QCOMPARE(statusOf(running), 2);
        // The row's end takes its notes with it.
        QCOMPARE(journalBytes(), QByteArray());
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
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(id), 1, kRoomMs);
        QVERIFY(QDir(RecordingJournal::filePath()).removeRecursively());
    }
};

HALVANA_TEST_MAIN_CORE(tst_recordingjournal)
#include "tst_recordingjournal.moc"
