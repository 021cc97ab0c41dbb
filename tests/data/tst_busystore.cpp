// Deletes while the other process holds the store: a recording, an episode's file and the
// episodes of podcasts no longer subscribed. Nothing is deleted then, no file without its row,
// the action gives up after one busy wait and the user reads that the store is busy; once the
// store is free the same call deletes rows and files.
#include "base/AppHooks.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "support/StoreLock.h"
#include "support/TestDatabase.h"
#include "support/TestMain.h"
#include "support/TestSql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {
using TestSql::count;
using TestSql::exec;

class MessageHooks : public AppHooks
{
public:
    QStringList texts;
    void showMessage(const QString&, const QString& text, int, int) override { texts << text; }
};

// One deleting call with what it should remove.
struct Delete
{
    std::function<bool()> call; // whether it deleted, when it tells
    bool tells = true;
    std::function<int()> rows; // the rows that name the files
    QStringList files;
};
}

using MakeDelete = std::function<Delete(const QTemporaryDir&, QStandardItemModel&)>;
Q_DECLARE_METATYPE(MakeDelete)

class tst_busystore : public QObject
{
    Q_OBJECT

    MessageHooks hooks;

    static QString writeFile(const QTemporaryDir& dir, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("audio");
        return path;
    }

private slots:
    void initTestCase() { AppHooks::install(&hooks); }
    void init()
    {
        TestDatabase::fresh();
        hooks.texts.clear();
    }
    void cleanupTestCase()
    {
        AppHooks::install(nullptr);
        Database::destroyInstance();
    }

    // A downloaded Funkwolke recording whose row the store refused gets it once the store is free,
    // exactly once, without another busy wait of the window.
    void downloadedRecordingGetsItsRowOnceFree()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = writeFile(dir, "funkwolke.mp3");
        Database* db = Database::instance();
        {
            StoreLock other;
            QVERIFY(other.lock());
            db->saveRecordingAsLokal("51200", file);
            QVERIFY(!db->isRecordingDownloaded("51200"));
            QCOMPARE(hooks.texts, QStringList{"Die Datenbank ist gerade belegt"});
            QVERIFY(other.release());
        }
        QTRY_VERIFY_WITH_TIMEOUT(db->isRecordingDownloaded("51200"), 15000);
        QCOMPARE(db->getRecordingFilesFromCloudRecording("51200"), QStringList{file});
        QCOMPARE(count("localRecordings"), 1);
        QCOMPARE(count("localRecording_files"), 1);
        QCOMPARE(hooks.texts.size(), 1);
    }

    // The process quits while the downloaded recording's row waits for the store: the next
    // start's check stores it, once, with the details it had, and a file that went meanwhile
    // gets no row.
    void downloadedRecordingRowOutlivesTheQuit_data()
    {
        QTest::addColumn<bool>("fileStays");
        QTest::newRow("file there") << true;
        QTest::newRow("file deleted meanwhile") << false;
    }
    void downloadedRecordingRowOutlivesTheQuit()
    {
        QFETCH(bool, fileStays);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Downloads go into the recording folder.
        QVERIFY(settingsBase::setRecordingFolder(dir.path()));
        const QString file = writeFile(dir, "funkwolke.mp3");
        {
            StoreLock other;
            QVERIFY(other.lock());
            Database::instance()->saveRecordingAsLokal("51300", file);
            QVERIFY(!Database::instance()->isRecordingDownloaded("51300"));
            // The quit: the window's store and what waits in its memory go.
            Database::destroyInstance();
            QVERIFY(other.release());
        }
        if (!fileStays)
            QFile::remove(file);
        // The next start.
        Database* db = TestDatabase::reopen();
        PlayerMainBase::checkDeadRunningRecordings();
        if (fileStays) {
            QTRY_VERIFY_WITH_TIMEOUT(db->isRecordingDownloaded("51300"), 15000);
            QCOMPARE(db->getRecordingFilesFromCloudRecording("51300"), QStringList{file});
        } else {
            QTest::qWait(2 * StoreRetry::IntervalMs);
        }
        // Once: a later start finds nothing left to do.
        TestDatabase::reopen();
        PlayerMainBase::checkDeadRunningRecordings();
        QTest::qWait(2 * StoreRetry::IntervalMs);
        QCOMPARE(count("localRecordings"), fileStays ? 1 : 0);
        QCOMPARE(count("localRecording_files"), fileStays ? 1 : 0);
    }

    void deleteOnBusyStore_data()
    {
        QTest::addColumn<MakeDelete>("make");

        QTest::newRow("recording") << MakeDelete([](const QTemporaryDir& dir, QStandardItemModel& list) {
            exec("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,"
                 "postTime,title,groupId,broadcast_id) values ('',2,'4701','Wellenkamm','20240102200000',"
                 "'20240102210000',0,0,'Weg','','')");
            const qint64 id = TestSql::scalar("select max(id) from localRecordings").toLongLong();
            Delete d;
            d.files << writeFile(dir, "teil1.mp3") << writeFile(dir, "teil2.mp3");
            int nr = 1;
            for (const QString& f : qAsConst(d.files))
                exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)",
                     {id, f, nr++});
            exec("insert into localRecordingLogos (localRecordingId,logo) values (?,x'00')", {id});
            exec("insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) "
                 "values (?,7)",
                 {id});
            list.setRowCount(1);
            list.setColumnCount(1);
            list.setData(list.index(0, 0), QString::number(id), kalvoroDataModel::IdRole);
            const QModelIndex row = list.index(0, 0);
            d.call = [row] { return Database::instance()->deleteLocalRecording(row); };
            d.rows = [id] {
                return count("localRecordings", "id = ?", {id})
                       + count("localRecordingLogos", "localRecordingId = ?", {id})
                       + count("localRecording_regularLocalRecordings", "localRecordingId = ?", {id})
                       + count("localRecording_files", "localRecordingId = ?", {id});
            };
            return d;
        });
        QTest::newRow("episode file") << MakeDelete([](const QTemporaryDir& dir, QStandardItemModel&) {
            Delete d;
            d.files << writeFile(dir, "folge.mp3");
            Database::instance()->addPodcastFolge(4, "F", "", "2024-01-01", "u:f", d.files.first(), 10);
            d.call = [] { return Database::instance()->removePodcastFolge("4", "u:f"); };
            const QString file = d.files.first();
            d.rows = [file] { return count("podcasts_folgen", "datei_pfad = ?", {file}); };
            return d;
        });
        QTest::newRow("episodes of an unsubscribed podcast")
            << MakeDelete([](const QTemporaryDir& dir, QStandardItemModel&) {
                   Delete d;
                   d.files << writeFile(dir, "alt1.mp3") << writeFile(dir, "alt2.mp3");
                   Database::instance()->addPodcastFolge(9, "A", "", "2024-01-01", "u:a1", d.files.at(0), 10);
                   Database::instance()->addPodcastFolge(9, "B", "", "2024-01-01", "u:a2", d.files.at(1), 10);
                   d.call = [] {
                       Database::instance()->cleanupPodcastfolgen();
                       return true;
                   };
                   d.tells = false;
                   d.rows = [] { return count("podcasts_folgen", "podcast_id = 9"); };
                   return d;
               });
    }
    void deleteOnBusyStore()
    {
        QFETCH(MakeDelete, make);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStandardItemModel list;
        const Delete d = make(dir, list);
        const int rows = d.rows();
        QVERIFY(rows > 0);

        StoreLock other;
        QVERIFY(other.lock());
        QElapsedTimer answered;
        answered.start();
        const bool deleted = d.call();
        // One busy wait, not one per statement: two would take twice the wait.
        const qint64 oneWait = Database::busyTimeoutMs();
        QVERIFY2(answered.elapsed() < oneWait * 3 / 2,
                 qPrintable(QStringLiteral("%1 ms, one busy wait is %2 ms").arg(answered.elapsed()).arg(oneWait)));
        QCOMPARE(d.rows(), rows);
        for (const QString& file : d.files)
            QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(hooks.texts, QStringList{"Die Datenbank ist gerade belegt"});
        QVERIFY(!d.tells || !deleted);

        QVERIFY(other.release());
        QVERIFY(d.call());
        QCOMPARE(d.rows(), 0);
        for (const QString& file : d.files)
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        QCOMPARE(hooks.texts.size(), 1);
    }
};

HALVANA_TEST_MAIN_CORE(tst_busystore)
#include "tst_busystore.moc"
