// Local recordings in the store, in a process with no display: planning a broadcast once (also
// from two processes at once), the rows and files read back, cancel, deletion of rows and files,
// and downloaded Funkwolke recordings with their logos.
#include "base/AppHooks.h"
#include "base/Clock.h"
#include "data/Database.h"
#include "data/DetailModel.h"
#include "data/ImageManager.h"
#include "data/LogoBytes.h"
#include "support/PortalTestCase.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"
#include "support/TestSql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>

namespace {
using Role = kalvoroDataModel::dataRole;

using TestSql::count;
using TestSql::exec;
using TestSql::scalar;

// Builds the JSON of one broadcast as the portal would deliver it. The start is passed as digits
// yyyyMMddhhmmss and stored as a number; 14 digits stay below 2^53, so a double holds
// 20240102200000 exactly. The duration is in seconds. The fields not passed in are fixed, which
// lets plannedRow compare them with literals.
QJsonObject broadcast(const QString& id, const QString& startDigits, int duration, const QString& logo = QString())
{
    return QJsonObject{{"id", id},
                       {"name", "Jazz im Glashaus"},
                       {"description", "Mit \"Gästen\" & Musik"},
                       {"startTime", startDigits.toDouble()},
                       {"duration", duration},
                       {"channelId", 4701},
                       {"senderName", "Wellenkamm Hamburg 1"},
                       {"logo", logo},
                       {"genreList", QJsonObject{{"genre", QJsonObject{{"id", 7}, {"name", "Rock"}}}}},
                       {"currentPart", 1},
                       {"numberOfParts", 2}};
}

// Plans `n` broadcasts of a fixed set; returns how many rows this process created.
int planSet(int n)
{
    // The model lives for the whole loop because the indexes handed to the store point into it.
    DetailModel<broadcastsDataModel> model;
    int created = 0;
    for (int i = 0; i < n; ++i) {
        // Each pass gives a different id (990000, 990001, ...) with the same start, so a call with
        // the same n in another process yields the same keys.
        const QModelIndex row =
            model.append(broadcast(QString::number(990000 + i) + "#20300101200000", "20300101200000", 600));
        // The store returns the new row id when it inserted a row and 0 when the broadcast was
        // already planned. Counting only positive results therefore counts the rows that this
        // process won.
        if (Database::instance()->_localRecordingFromBroadcast(row, QModelIndex()) > 0)
            ++created;
    }
    return created;
}

// Records the window effects the store asks for.
class RecordingHooks : public AppHooks
{
public:
    // One recorded call of setContentModelData, with its arguments kept in the order of the call.
    struct ModelData
    {
        // A plain index is only usable while its model is alive and unchanged, so a test has to
        // compare it before its own list model goes out of scope.
        QModelIndex index;
        QVariant value;
        int role;
    };
    QList<ModelData> modelData;
    // Stores the request instead of writing to the model, so a test can check both that a call
    // came and that none came.
    void setContentModelData(const QModelIndex& index, const QVariant& value, int role) override
    {
        modelData.append({index, value, role});
    }
};

// A one-coloured image in a format that keeps the alpha byte of the colour, so a pixel read back
// can be compared with the full 32-bit value.
QImage solidImage(QRgb colour, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The bytes expected in a logo row while no real image is there. Asking the image manager for a
// url it has never loaded yields its default image, which is then encoded with LogoBytes::png; the
// tests compare these bytes directly with the stored blob.
QByteArray defaultLogoPng()
{
    return LogoBytes::png(ImageManager::instance()->getImageFromHash(QStringLiteral("no such url")));
}
}

// Every test runs against a fresh database, a reset portal and the recording hooks. Results are
// checked on three sides: the rows read by plain SQL, the signals of the store caught by
// QSignalSpy, and the calls collected in the hooks.
class tst_localrecordingstore : public PortalTestCase
{
    Q_OBJECT

    Database* db = nullptr;
    // AppHooks gets a pointer to this member, so it has to be uninstalled before the test object
    // is destroyed; cleanupTestCase does that.
    RecordingHooks hooks;
    // Shared by the whole run and removed with the test object. File names must therefore differ
    // between tests unless overwriting is wanted.
    QTemporaryDir m_files;

    // Creates a small real file and returns its full path, which the deletion tests then put into
    // localRecording_files. An existing file of the same name is overwritten.
    QString writeFile(const QString& name)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("audio");
        return path;
    }
    // Inserts a recording directly by SQL, bypassing the planning code, and returns its row id. It
    // runs from 20:00 to 21:00 on 2 January 2024 with status 2; cancelMovesTheEndToNow relies on
    // these times. No logo or file rows are added, so a test inserts those it needs.
    qint64 insertRecording(const QString& title)
    {
        QSqlQuery q;
        q.prepare("insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,"
                  "postTime,title,groupId,broadcast_id) values ('',2,'4701','Wellenkamm Hamburg 1','20240102200000',"
                  "'20240102210000',0,0,?,'','')");
        q.addBindValue(title);
        q.exec();
        return q.lastInsertId().toLongLong();
    }

private slots:
    void initTestCase()
    {
        // main creates a plain QCoreApplication. The check keeps the run honest: with a GUI
        // application the logo code could pass here and still fail in a process without a display.
        QVERIFY(!qobject_cast<QGuiApplication*>(QCoreApplication::instance())); // as in the recorder
        QVERIFY(m_files.isValid());
        QVERIFY(startPortal());
        AppHooks::install(&hooks);
    }
    void init()
    {
        resetPortal();
        // planFromListRowFailedLookup lowers this limit to 3, so it is put back before each test.
        Database::setDetailPollLimit(600);
        // Drops a frozen time that cancelMovesTheEndToNow may have left behind if it stopped
        // early.
        Clock::setNow(QDateTime());
        hooks.modelData.clear();
        // The instance is fetched anew for each test, so a pointer or signal spy from an earlier
        // test must not be reused.
        db = TestDatabase::fresh();
    }
    // Lookups still under way are allowed up to 10 seconds to finish. Otherwise a late answer
    // could arrive after the next init and write into that test's fresh database or hooks.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(db->waitingLookups(), 0, 10000); }
    void cleanupTestCase()
    {
        // The hooks go first, so nothing the store does while it is being destroyed reaches the
        // recorder.
        AppHooks::install(nullptr);
        Database::destroyInstance();
    }

    // The row of a planned broadcast, and its end across midnight.
    void plannedRow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("broadcastId");
        QTest::addColumn<QString>("end");
        // The id arrives with a single #. The row keeps only the part before it, 4711, while the
        // signal carries the key in the form broadcastKey gives it. 20:00:00 plus 3600 seconds
        // ends at 21:00:00.
        QTest::newRow("single # widened") << "4711#20240102200000"
                                          << "20240102200000" << 3600 << "4711"
                                          << "20240102210000";
        // 23:00:00 plus 3600 seconds is exactly midnight, which must be written as 000000 of the
        // next day and not as hour 24 of the same day.
        QTest::newRow("ends after midnight") << "4711###20240102230000"
                                             << "20240102230000" << 3600 << "4711"
                                             << "20240103000000";
        // 23:45:00 plus 2700 seconds (45 minutes) is 00:30:00, and the date rolls over day, month
        // and year at once, from 20241231 to 20250101. Adding to the digits as a number would not
        // give this.
        QTest::newRow("ends next day 00:30") << "88#20241231234500"
                                             << "20241231234500" << 2700 << "88"
                                             << "20250101003000";
    }
    void plannedRow()
    {
        QFETCH(QString, id);
        QFETCH(QString, start);
        QFETCH(int, duration);
        QFETCH(QString, broadcastId);
        QFETCH(QString, end);
        DetailModel<broadcastsDataModel> model;
        const QModelIndex row = model.append(broadcast(id, start, duration));
        QSignalSpy planned(db, &Database::localRecordingPlanned);

        // The invalid second index means that the planning does not come from a list row, so no
        // list has to be updated.
        const int newId = db->_localRecordingFromBroadcast(row, QModelIndex());
        QVERIFY(newId > 0);
        QSqlQuery q;
        q.prepare("select recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,title,"
                  "description,format,groupId,broadcast_id,bild,genreText,genreIds,currentPart,numberOfParts "
                  "from localRecordings where id = ?");
        q.addBindValue(newId);
        QVERIFY(q.exec() && q.next());
        // This column holds the Funkwolke id of a downloaded recording, as savedDownloadUncached
        // shows; a planned broadcast has none.
        QCOMPARE(q.value("recording_id").toString(), QString());
        QCOMPARE(q.value("status").toInt(), 0);
        QCOMPARE(q.value("channelId").toString(), QString("4701"));
        QCOMPARE(q.value("channelName").toString(), QString("Wellenkamm Hamburg 1"));
        QCOMPARE(q.value("startTime").toString(), start);
        QCOMPARE(q.value("endTime").toString(), end);
        QCOMPARE(q.value("preTime").toInt(), 0);
        QCOMPARE(q.value("postTime").toInt(), 0);
        QCOMPARE(q.value("title").toString(), QString("Jazz im Glashaus"));
        QCOMPARE(q.value("description").toString(), QString("Mit \"Gästen\" & Musik"));
        QCOMPARE(q.value("format").toString(), QString());
        QCOMPARE(q.value("groupId").toString(), QString());
        QCOMPARE(q.value("broadcast_id").toString(), broadcastId);
        QCOMPARE(q.value("genreText").toString(), QString("Rock"));
        // Compared with the model's own role rather than a literal, so the test asks only that the
        // store copies the value, whatever text form the model gives the ids.
        QCOMPARE(q.value("genreIds").toString(), row.data(Role::GenreIdsRole).toString());
        QCOMPARE(q.value("currentPart").toInt(), 1);
        QCOMPARE(q.value("numberOfParts").toInt(), 2);
        // The logo row is created together with the recording even though this broadcast names no
        // logo. Later updates can then replace an existing row.
        QCOMPARE(count("localRecordingLogos", "localRecordingId = ?", {newId}), 1);
        // The key finds the row again.
        QCOMPARE(db->getLocalRecordingIdByBroadcastId(broadcastId + "###" + start), QString::number(newId));

        // The signal carries the broadcast key, the recording id as text and a flag that is true
        // only when a row was newly created.
        QCOMPARE(planned.count(), 1);
        QCOMPARE(planned.at(0).at(0).toString(), broadcastsDataModel::broadcastKey(id));
        QCOMPARE(planned.at(0).at(1).toString(), QString::number(newId));
        QCOMPARE(planned.at(0).at(2).toBool(), true);
    }

    // Planning the same broadcast again stores nothing and reports the existing recording.
    void planTwiceGivesOneRow()
    {
        DetailModel<broadcastsDataModel> model;
        const QModelIndex first = model.append(broadcast("4711#20240102200000", "20240102200000", 3600));
        // The same broadcast with the wide separator and half the duration. It must still count as
        // a duplicate, which shows that neither the spelling of the id nor the duration is part of
        // the identity.
        const QModelIndex again = model.append(broadcast("4711###20240102200000", "20240102200000", 1800));
        QSignalSpy planned(db, &Database::localRecordingPlanned);
        const int id = db->_localRecordingFromBroadcast(first, QModelIndex());
        QVERIFY(id > 0);
        // A duplicate returns 0, not the existing id. A caller that needs the id has to take it
        // from the signal, which is checked below.
        QCOMPARE(db->_localRecordingFromBroadcast(again, QModelIndex()), 0);
        QCOMPARE(count("localRecordings"), 1);
        QCOMPARE(count("localRecordingLogos"), 1);
        QCOMPARE(planned.count(), 2);
        QCOMPARE(planned.at(1).at(1).toString(), QString::number(id));
        QCOMPARE(planned.at(1).at(2).toBool(), false);
    }

    // The logo of a planned broadcast: the default logo while the image loads, then the real one.
    void plannedLogoArrivesLater()
    {
        const QString logoUrl = portal().url("/images/broadcasts/4711.png").toString();
        DetailModel<broadcastsDataModel> model;
        const int id = db->_localRecordingFromBroadcast(
            model.append(broadcast("4711#20240102200000", "20240102200000", 3600, logoUrl)), QModelIndex());
        QVERIFY(id > 0);
        QCOMPARE(scalar("select bild from localRecordings where id = ?", {id}).toString(), logoUrl);
        // This is read directly after planning, before the test waits on the event loop, so the
        // image has not been delivered yet and the row must hold the default.
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray(),
                 defaultLogoPng());
        // The macro keeps processing events while it repeats the query, which is what lets the
        // download finish and the store update the row. It fails after 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray()
                != defaultLogoPng(),
            10000);
        QImage stored;
        // Decoding the blob shows that the stored bytes are a readable image and not merely
        // different from the default.
        QVERIFY(stored.loadFromData(
            scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray()));
        QCOMPARE(stored.size(), QSize(32, 32));

        // A second planning with the logo cached stores it at once.
        const int second = db->_localRecordingFromBroadcast(
            model.append(broadcast("4712#20240102200000", "20240102200000", 3600, logoUrl)), QModelIndex());
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {second}).toByteArray(),
                 scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray());
    }

    // A row without a start time is refused and reported.
    void planWithoutStartIsRefused()
    {
        DetailModel<broadcastsDataModel> model;
        QJsonObject b = broadcast("12#x", "0", 600);
        // The helper always writes a start time, so the field is removed afterwards to get a
        // broadcast that has none at all.
        b.remove("startTime");
        const QModelIndex row = model.append(b);
        QSignalSpy planned(db, &Database::localRecordingPlanned);
        // The return value is 0, as for a duplicate. Only the signal tells the two apart: a
        // refusal reports the id -1, a duplicate the id of the existing row.
        QCOMPARE(db->_localRecordingFromBroadcast(row, QModelIndex()), 0);
        QCOMPARE(count("localRecordings"), 0);
        QCOMPARE(planned.count(), 1);
        QCOMPARE(planned.at(0).at(1).toString(), QString("-1"));
    }

    // Only a planning from a list row writes the new id (role 296) into that row.
    void listRowGetsTheNewId()
    {
        DetailModel<broadcastsDataModel> details;
        QStandardItemModel list(2, 1);
        // The second row is used so that an index wrongly rebuilt with row 0 would not compare
        // equal.
        const QModelIndex listRow = list.index(1, 0);
        const int fromList = db->_localRecordingFromBroadcast(
            details.append(broadcast("1#20240102200000", "20240102200000", 60)), listRow);
        // The store does not write to the list model itself but asks through the hook, which keeps
        // it usable in a process without a window.
        QCOMPARE(hooks.modelData.size(), 1);
        QCOMPARE(hooks.modelData.at(0).index, listRow);
        QCOMPARE(hooks.modelData.at(0).value.toString(), QString::number(fromList));
        QCOMPARE(hooks.modelData.at(0).role, int(Role::LocalRecordingIdRole));

        // A new row is created here, but without a list row there is nothing to write to, so the
        // hook must stay silent.
        db->_localRecordingFromBroadcast(details.append(broadcast("2#20240102200000", "20240102200000", 60)),
                                         QModelIndex());
        db->_localRecordingFromBroadcast(details.append(broadcast("1#20240102200000", "20240102200000", 60)), listRow);
        QCOMPARE(hooks.modelData.size(), 1); // nothing new for a duplicate either
    }

    // The window and the recorder plan the same broadcasts at the same moment: one row each.
    void twoProcessesPlanAtOnce()
    {
        const int n = 120;
        const QString barrier = m_files.filePath("go");
        // A file left over from before would let the child start planning before this process is
        // ready.
        QFile::remove(barrier);
        QProcess child;
        // Log output on the error channel must not mix with standard output, which carries the two
        // lines this test parses.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // The child is this same executable. It inherits the environment, and through it the same
        // database file.
        child.start(QCoreApplication::applicationFilePath(), {"--plan-child", barrier, QString::number(n)});
        QVERIFY(child.waitForStarted());
        // The child says when it has the file open and waits at the barrier.
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
        QFile go(barrier);
        // Creating the file is the starting signal; its content does not matter. Both processes
        // have the database open by now, so they begin planning almost together.
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        const int mine = planSet(n);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // The ready line has already been read, so what remains is the number printed at the end.
        const int theirs = child.readAllStandardOutput().trimmed().toInt();
        // Each key may be reported as created by exactly one process. If this one created 70 of
        // the 120 rows, the child must report 50; a larger sum would mean both claimed the same
        // broadcast, a smaller one that a planning was lost.
        QCOMPARE(mine + theirs, n);
        QCOMPARE(count("localRecordings"), n);
        // The total alone could hide one broadcast stored twice and another missing; the distinct
        // count rules that out.
        QCOMPARE(scalar("select count(distinct broadcast_id) from localRecordings").toInt(), n);
        QCOMPARE(count("localRecordingLogos"), n);
    }

    // A list row is planned once the store's broadcast lookup answers; the result is reported.
    void planFromListRowThroughLookup()
    {
        // The portal answers with the single # form while the list row uses the wide one, so the
        // result also shows that both lead to the same key.
        setReply("getBroadcastDetail",
                 QJsonObject{{"status", 0}, {"broadcast", broadcast("5150#20240105180000", "20240105180000", 1800)}});
        DetailModel<broadcastsDataModel> list;
        const QModelIndex listRow = list.append(broadcast("5150###20240105180000", "20240105180000", 1800));
        QSignalSpy planned(db, &Database::localRecordingPlanned);
        // This call only starts the lookup and returns no result. The outcome arrives later
        // through localRecordingPlanned, so the spy has to exist before the call.
        db->localRecordingFromBroadcast(listRow);
        QVERIFY(planned.wait(5000));
        QCOMPARE(planned.at(0).at(0).toString(), QString("5150###20240105180000"));
        QCOMPARE(planned.at(0).at(2).toBool(), true);
        QCOMPARE(count("localRecordings", "broadcast_id = '5150' and startTime = '20240105180000'"), 1);
        // The list row is carried along through the lookup and gets its new id once the planning
        // is done.
        QCOMPARE(hooks.modelData.size(), 1);
        const QJsonArray sent = requests("getBroadcastDetail");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0)["json"]["broadcastId"].toString(), QString("5150###20240105180000"));
    }

    // When the lookup fails, the planning must still be answered, with id -1 and the flag false,
    // or a caller waiting for the signal would never learn of it. No row may be left behind.
    void planFromListRowFailedLookup()
    {
        // The low limit makes the store give up after a few polls, well inside the 10 seconds
        // allowed below.
        Database::setDetailPollLimit(3);
        fault("getBroadcastDetail", "http500");
        DetailModel<broadcastsDataModel> list;
        const QModelIndex listRow = list.append(broadcast("6#20240105180000", "20240105180000", 1800));
        QSignalSpy planned(db, &Database::localRecordingPlanned);
        db->localRecordingFromBroadcast(listRow);
        QVERIFY(planned.wait(10000));
        QCOMPARE(planned.at(0).at(1).toString(), QString("-1"));
        QCOMPARE(planned.at(0).at(2).toBool(), false);
        QCOMPARE(count("localRecordings"), 0);
    }

    // Recording rows as JSON with their files in index order and their stored logo.
    void rowsReadBackWithFilesAndLogo()
    {
        const qint64 id = insertRecording("Drei Teile");
        // Inserted out of order on purpose: only sorting by index_nr gives 1, 2, 3, whereas
        // insertion order would give 3, 1, 2.
        for (int nr : {3, 1, 2})
            exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)",
                 {id, QString("/rec/teil%1.mp3").arg(nr), nr});
        // A size of 20 pixels differs from the 32 of the portal's images, and opaque green is easy
        // to recognise, so the image read back can be traced to this row.
        exec("insert into localRecordingLogos (localRecordingId,logo) values (?,?)",
             {id, LogoBytes::png(solidImage(0xff00ff00, 20))});

        QSignalSpy answer(db, &Database::localrecordingsDetailResp);
        Database::getLocalrecordingsDetails(QString::number(id));
        // No waiting here: local details come from the database, and the signal is sent before the
        // call returns.
        QCOMPARE(answer.count(), 1);
        const QModelIndex row = answer.at(0).at(0).value<QModelIndex>();
        const auto* model = qobject_cast<const kalvoroDataModel*>(row.model());
        // The rows are held by pointer, so the object is copied out before its fields are read.
        const QJsonObject json = *model->rows.at(row.row());
        QCOMPARE(json["id"].toString(), QString::number(id));
        // The column holds the digits as text, but the JSON delivers them as a number, the same
        // form the portal uses for its broadcasts.
        QCOMPARE(json["startTime"].toDouble(), 20240102200000.0);
        QCOMPARE(json["status"].toInt(), 2);
        QJsonArray files = json["files"].toArray();
        QCOMPARE(files.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(files.at(i)["file"].toString(), QString("/rec/teil%1.mp3").arg(i + 1));
        // A second way to the same files, which has to keep the same order.
        QCOMPARE(db->getRecordingFilesFromRecording(QString::number(id)),
                 QStringList({"/rec/teil1.mp3", "/rec/teil2.mp3", "/rec/teil3.mp3"}));
        const QImage logo = ImageManager::instance()->getImage(QString(), row);
        QCOMPARE(logo.size(), QSize(20, 20));
        QCOMPARE(logo.pixel(5, 5), QRgb(0xff00ff00));
    }

    // Cancelling a running recording keeps its row and start and only brings the end forward. With
    // the clock frozen at 20:17:05, the planned end of 21:00:00 becomes 20240102201705.
    void cancelMovesTheEndToNow()
    {
        const qint64 id = insertRecording("Laeuft");
        Clock::freezeAt(QDateTime(QDate(2024, 1, 2), QTime(20, 17, 5)));
        QStandardItemModel list(1, 1);
        // The row carries nothing but the id, so the store has to find the recording by that
        // alone.
        list.setData(list.index(0, 0), QString::number(id), Role::IdRole);
        db->cancleLocalRecording(list.index(0, 0));
        // The clock is released before the checks, because a failing QCOMPARE leaves the function
        // at once.
        Clock::setNow(QDateTime());
        QCOMPARE(scalar("select endTime from localRecordings where id = ?", {id}).toString(),
                 QString("20240102201705"));
        QCOMPARE(scalar("select startTime from localRecordings where id = ?", {id}).toString(),
                 QString("20240102200000"));
    }

    // Deleting clears the four tables and the files; a symlink named by a row is left, as is
    // what it points to; other recordings stay; one change signal.
    void deleteClearsRowsAndFiles()
    {
        const qint64 id = insertRecording("Weg");
        const qint64 other = insertRecording("Bleibt");
        const QString a = writeFile("weg1.mp3");
        const QString b = writeFile("weg2.mp3");
        const QString target = writeFile("fremd.txt");
        const QString link = m_files.filePath("link.mp3");
        // The link is listed as a file of the recording, while its target stands for a file that
        // does not belong to it.
        QVERIFY(QFile::link(target, link));
        const QString keep = writeFile("bleibt.mp3");
        int nr = 1;
        for (const QString& f : {a, b, link})
            exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,?)", {id, f, nr++});
        exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,1)", {other, keep});
        // Both recordings get the same kinds of rows, so a delete statement that lacks its
        // condition would show up in the counts of the other one. The one-byte blob only fills the
        // column and is never decoded.
        for (qint64 rec : {id, other}) {
            exec("insert into localRecordingLogos (localRecordingId,logo) values (?,x'00')", {rec});
            exec("insert into localRecording_regularLocalRecordings (localRecordingId,regularLocalRecordingId) values "
                 "(?,7)",
                 {rec});
        }
        // Cached before the deletion: must not be answered from memory afterwards.
        QVERIFY(db->getLocalRecordingDetailsFromHash(QString::number(id)).isValid());

        QStandardItemModel list(1, 1);
        list.setData(list.index(0, 0), QString::number(id), Role::IdRole);
        QSignalSpy changed(db, &Database::localRecordingChanged);
        db->deleteLocalRecording(list.index(0, 0));

        // One signal for the whole deletion, although it touches several tables and three file
        // entries.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(count("localRecordings", "id = ?", {id}), 0);
        QCOMPARE(count("localRecordingLogos", "localRecordingId = ?", {id}), 0);
        QCOMPARE(count("localRecording_regularLocalRecordings", "localRecordingId = ?", {id}), 0);
        QCOMPARE(count("localRecording_files", "localRecordingId = ?", {id}), 0);
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(b));
        // isSymLink looks at the link itself. QFile::exists would follow it and so say only
        // something about the target.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFile::exists(target));
        // The other recording is untouched.
        QCOMPARE(count("localRecordings", "id = ?", {other}), 1);
        QCOMPARE(count("localRecordingLogos", "localRecordingId = ?", {other}), 1);
        QCOMPARE(count("localRecording_regularLocalRecordings", "localRecordingId = ?", {other}), 1);
        QCOMPARE(count("localRecording_files", "localRecordingId = ?", {other}), 1);
        QVERIFY(QFile::exists(keep));
        // The rule itself is not the deletion's business; the detail cache is.
        QSignalSpy answer(db, &Database::localrecordingsDetailResp);
        // The lookup was valid before the deletion, so an invalid index now shows that the cached
        // entry was dropped with the rows.
        QVERIFY(!db->getLocalRecordingDetailsFromHash(QString::number(id)).isValid());
        QCOMPARE(answer.count(), 0);
    }

    // Files that cannot be removed must not stop the deletion of the rows. One entry names a path
    // that does not exist, the other a folder.
    void deleteMissingFileStillDeletesRows()
    {
        const qint64 id = insertRecording("Ohne Datei");
        exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,1)",
             {id, m_files.filePath("gibt-es-nicht.mp3")});
        const QString folder = m_files.filePath("ordner");
        // The subfolder makes the folder non-empty, and its survival shows that nothing inside was
        // removed either.
        QVERIFY(QDir().mkpath(folder + "/inhalt"));
        exec("insert into localRecording_files (localRecordingId,filename,index_nr) values (?,?,2)", {id, folder});
        QStandardItemModel list(1, 1);
        list.setData(list.index(0, 0), QString::number(id), Role::IdRole);
        db->deleteLocalRecording(list.index(0, 0));
        QCOMPARE(count("localRecordings"), 0);
        QCOMPARE(count("localRecording_files"), 0);
        QVERIFY(QDir(folder + "/inhalt").exists()); // a folder is never removed
    }

    // A download whose details are not cached: one row under its Funkwolke id, one file row
    // (index 1) and the default logo.
    void savedDownloadUncached()
    {
        const QString file = writeFile("2024-03-01 - Nachrichten.mp3");
        db->saveRecordingAsLokal("51200", file);
        QCOMPARE(count("localRecordings"), 1);
        // Two ids are in play: recording_id holds the Funkwolke id, while the file and logo rows
        // refer to the local id read here.
        const qint64 id = scalar("select id from localRecordings where recording_id = '51200'").toLongLong();
        QVERIFY(id > 0);
        // Without cached details there is no title to copy. The row is stored all the same, so the
        // download can still be found by its id.
        QCOMPARE(scalar("select title from localRecordings where id = ?", {id}).toString(), QString());
        QCOMPARE(scalar("select groupId from localRecordings where id = ?", {id}).toInt(), 0);
        QCOMPARE(count("localRecording_files", "localRecordingId = ?", {id}), 1);
        QCOMPARE(scalar("select index_nr from localRecording_files where localRecordingId = ?", {id}).toInt(), 1);
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray(),
                 defaultLogoPng());
        QVERIFY(db->isRecordingDownloaded("51200"));
        QVERIFY(!db->isRecordingDownloaded("51201"));
        QCOMPARE(db->getRecordingFilesFromCloudRecording("51200"), QStringList{file});
        // An unknown id gives an empty list, not an error.
        QCOMPARE(db->getRecordingFilesFromCloudRecording("51201"), QStringList());
    }

    // With cached details the row copies them; the default logo is replaced once the real one arrives.
    void savedDownloadGetsItsLogo()
    {
        // Funkwolke logos are paths on the portal's host.
        const QString logoUrl = portal().url("/images/recordings/eigenes-logo.png").toString();
        setReply("getRecordingDetail",
                 QJsonObject{{"status", 0},
                             {"recording", QJsonObject{{"id", 61300},
                                                       {"title", "Hörspiel"},
                                                       {"status", 4},
                                                       {"startTime", 20240301200000.0},
                                                       {"endTime", 20240301210000.0},
                                                       {"channelId", 4702},
                                                       {"channelName", "Wellenkamm München 2"},
                                                       {"bild", "/images/recordings/eigenes-logo.png"}}}});
        QSignalSpy cloud(db, &Database::cloudrecordingsDetailResp);
        // Saving a download copies details only if they are cached, so they are fetched first and
        // the answer is awaited.
        Database::getCloudrecordingsDetails("61300");
        QVERIFY(cloud.wait(5000));
        QVERIFY(db->getCloudRecordingDetailsFromHash("61300").isValid());

        db->saveRecordingAsLokal("61300", writeFile("hoerspiel.mp3"));
        const qint64 id = scalar("select id from localRecordings where recording_id = '61300'").toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(scalar("select title from localRecordings where id = ?", {id}).toString(), QString("Hörspiel"));
        // The portal sends the times as numbers; the row must hold them as plain 14-digit text,
        // without an exponent or decimals.
        QCOMPARE(scalar("select startTime from localRecordings where id = ?", {id}).toString(),
                 QString("20240301200000"));
        QCOMPARE(scalar("select endTime from localRecordings where id = ?", {id}).toString(),
                 QString("20240301210000"));
        // The portal sent only a path, and the row keeps the complete url on the portal's host.
        QCOMPARE(scalar("select bild from localRecordings where id = ?", {id}).toString(), logoUrl);
        QCOMPARE(scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray(),
                 defaultLogoPng());
        QTRY_VERIFY_WITH_TIMEOUT(
            scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray()
                != defaultLogoPng(),
            10000);
        QImage stored;
        QVERIFY(stored.loadFromData(
            scalar("select logo from localRecordingLogos where localRecordingId = ?", {id}).toByteArray()));
        QCOMPARE(stored.size(), QSize(32, 32)); // the simulator's image
        // The arriving logo must replace the default in its row; a second row for the same
        // recording would be a mistake.
        QCOMPARE(count("localRecordingLogos", "localRecordingId = ?", {id}), 1);
    }
};

// The second process of twoProcessesPlanAtOnce: opens the same file (the environment of the
// parent test), waits for the barrier file and plans the same set; prints how many it created.
static int planChild(int argc, char** argv)
{
    // Qt's SQL drivers need an application object, so it is created before the database is opened.
    QCoreApplication app(argc, argv);
    const QString barrier = QString::fromLocal8Bit(argv[2]);
    const int n = std::atoi(argv[3]);
    // Opening happens before the ready line, so that the time it takes does not give the parent a
    // head start in the race.
    Database::instance();
    std::printf("ready\n");
    // Standard output to a pipe is buffered in blocks. Without the flush the parent would wait for
    // the ready line while this process waits for the barrier.
    std::fflush(stdout);
    QElapsedTimer waited;
    waited.start();
    // Short sleeps of 200 microseconds keep the start close to that of the parent. The limit of 20
    // seconds ends the wait if the barrier file never appears, so the child cannot hang forever.
    while (!QFile::exists(barrier) && waited.elapsed() < 20000)
        QThread::usleep(200);
    const int created = planSet(n);
    std::printf("%d\n", created);
    std::fflush(stdout);
    // The database is closed while the application object still exists.
    Database::destroyInstance();
    return 0;
}

int main(int argc, char** argv)
{
    // This comes before TestEnv::setUp so that the child keeps the environment inherited from the
    // parent. At least four arguments are required because planChild reads argv[2] and argv[3]
    // unchecked.
    if (argc >= 4 && std::strcmp(argv[1], "--plan-child") == 0)
        return planChild(argc, argv);
    TestEnv::setUp();
    // Deliberately not a QGuiApplication; initTestCase checks for this.
    QCoreApplication app(argc, argv);
    tst_localrecordingstore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_localrecordingstore.moc"
