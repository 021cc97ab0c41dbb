/*
 * Checks the store's file from its creation to its failure: schema, presets, version row, file
 * modes, several processes opening it at once, and a path that cannot be opened. The executable
 * serves as its own second process: spawnOpeners starts it with --open-child, main passes that run
 * to runOpenChild, and the parent reads the printed lines. Plain QSqlQuery objects use the default
 * connection, which Database opened, while RawDb reads a file over a separate connection, as
 * another process would. Tests with a QTemporaryDir close this process's store first and work in a
 * data folder of their own.
 */
#include "base/AppHooks.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

// Child mode: "--open-child <start ms since epoch>" waits for the start time, opens the store
// with the environment's data folder and reports "open=<0|1>" and "alive" on stdout.
static int runOpenChild(const QStringList& args)
{
    // Argument 0 is the program and 1 the flag. A start time of 0 lies in the past, so the child
    // opens the store at once.
    const qint64 startAt = args.value(2).toLongLong();
    // The wall clock is the same for all processes, so children given one start time reach the
    // opening nearly together, however long each took to start.
    while (QDateTime::currentMSecsSinceEpoch() < startAt)
        QThread::usleep(200);
    // The call is made for its side effect, the opening. The line "alive" further down then shows
    // that the process survived even a failed opening.
    Database::instance();
    printf("open=%d\n", Database::isOpen() ? 1 : 0);
    printf("alive\n");
    fflush(stdout);
    return 0;
}

// Gives just the permission bits, so results compare directly with octal values such as 0600. A
// path that cannot be examined gives -1, which no expected mode equals.
static int modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

// Reads a file of the store with a connection of its own.
class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        // Each object gets a connection name of its own. Without a name addDatabase would replace
        // the default connection, which the plain QSqlQuery objects in the tests rely on.
        m_name = QStringLiteral("raw%1").arg(++s_count);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~RawDb()
    {
        {
            // The inner block ends the life of this handle before removeDatabase runs. Qt warns
            // and leaves queries unusable when a connection is removed while a handle to it still
            // exists.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Gives the first column of the first row. A failed statement or an empty result gives an
    // invalid QVariant, which toInt turns into 0, so a count check fails instead of passing by
    // accident.
    QVariant scalar(const QString& sql) const
    {
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // The query object goes at the end of the call, but a transaction belongs to the connection.
    // BEGIN IMMEDIATE sent through here therefore stays open until COMMIT comes through the same
    // RawDb.
    bool exec(const QString& sql) const
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }

private:
    QString m_name;
    static int s_count;
};
int RawDb::s_count = 0;

class MessageHooks : public AppHooks
{
public:
    QStringList messages;
    void showMessage(const QString&, const QString& text, int, int) override { messages << text; }
};

// Builds "name type" pairs in table order, joined by commas, from columns 1 and 2 of table_info. A
// column declared without a type keeps the blank after its name, as in "regular_days ,". The query
// runs on the default connection, so the store must be open.
static QString tableColumns(const QString& table)
{
    QSqlQuery q;
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList cols;
    while (q.next())
        cols << q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString().toLower();
    return cols.join(QLatin1Char(','));
}

// Starts the children side by side and returns their standard output in the order they were
// started. Their error output is added to errors if the caller passes a list.
static QStringList spawnOpeners(const QString& dataHome, int count, QStringList* errors = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("HALVANA_KEYRING"), QStringLiteral("memory"));
    // The lead of 700 ms gives the children time to start up, so that they wait for the common
    // moment and then open the file in competition.
    const qint64 startAt = QDateTime::currentMSecsSinceEpoch() + 700;
    QList<QProcess*> procs;
    for (int i = 0; i < count; ++i) {
        auto* p = new QProcess;
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-child"), QString::number(startAt)});
        procs << p;
    }
    QStringList outputs;
    for (QProcess* p : procs) {
        // Waiting in turn does not serialise the children, as they were all started in the loop
        // before. The limit of 30 seconds applies to each wait.
        p->waitForFinished(30000);
        outputs << QString::fromLocal8Bit(p->readAllStandardOutput());
        if (errors)
            *errors << QString::fromLocal8Bit(p->readAllStandardError());
        delete p;
    }
    return outputs;
}

class tst_databasefile : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test, also after one that a failed check ended early. The hooks object in
    // unopenableFile is local to it, so its pointer must not stay installed.
    void cleanup() { AppHooks::install(nullptr); }

    void newFileHasSchemaPresetsAndVersion()
    {
        TestDatabase::fresh();
        QVERIFY(Database::isOpen());
        const QString path = Database::databaseFilePath();
        QCOMPARE(path, Places::dataFolder() + QStringLiteral("/halvana_db.db"));
        // Folder and file are for the owner alone: 0700 lets the owner enter the folder, 0600 lets
        // the owner read and write the file.
        QCOMPARE(modeOf(Places::dataFolder()), 0700);
        QCOMPARE(modeOf(path), 0600);

        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral(
            "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by rowid")));
        // Sorting by rowid lists the tables in the order they were created, so this comparison
        // also pins that order. The name filter leaves out SQLite's own tables, such as
        // sqlite_sequence, which AUTOINCREMENT brings.
        QStringList tables;
        while (q.next())
            tables << q.value(0).toString();
        QCOMPARE(tables, (QStringList{"localRecordingLogos", "regularLocalRecordings", "localRecordings",
                                      "localRecording_regularLocalRecordings", "localRecording_files",
                                      "rdb_user_stations", "podcasts", "podcasts_folgen", "listen_time",
                                      "podcast_usage", "sys_val", "eq_settings"}));

        // Both recording tables share these twenty columns in this order. They differ in what
        // follows: regularLocalRecordings has typed columns and active, localRecordings has three
        // columns without a type.
        const QString recCols = QStringLiteral(
            "recording_id varchar(256),status int(4),channelId varchar(256),channelName varchar(256),"
            "startTime varchar(16),endTime varchar(16),preTime int(4),postTime int(4),title varchar(1024),"
            "description varchar(1024),format varchar(256),groupId varchar(256),broadcast_id varchar(256),"
            "bild varchar(256),bild_quelle varchar(256),bild_fotograf varchar(256),genreText varchar(256),"
            "genreIds varchar(256),currentPart int(4),numberOfParts int(4)");
        QCOMPARE(tableColumns("localRecordingLogos"), QStringLiteral("localRecordingId integer,logo blob"));
        QCOMPARE(tableColumns("regularLocalRecordings"), "id integer," + recCols
                                                             + ",regular_days varchar(50),regular_details varchar(50),"
                                                               "regular_type int(4),active int(1)");
        QCOMPARE(tableColumns("localRecordings"),
                 "id integer," + recCols + ",regular_days ,regular_details ,regular_type ");
        QCOMPARE(tableColumns("localRecording_regularLocalRecordings"),
                 QStringLiteral("localRecordingId integer,regularLocalRecordingId integer"));
        QCOMPARE(tableColumns("localRecording_files"),
                 QStringLiteral("localRecordingId integer,filename varchar(1024),index_nr int"));
        QCOMPARE(tableColumns("rdb_user_stations"),
                 QStringLiteral("id integer,name varchar(50),homepage varchar(150),genre_id int(4),"
                                "genre_txt varchar(100),stream_url varchar(255)"));
        QCOMPARE(tableColumns("podcasts"),
                 QStringLiteral("id int(4),folgen_count int(4),url varchar(255),title varchar(255),"
                                "description varchar(1024),homepage varchar(255),channel_id int(4),"
                                "sprache_id int(4),logo blob,creationtime timestamp,ratingsum int,ratingcount int,"
                                "autor varchar(255),genreText varchar(255)"));
        QCOMPARE(tableColumns("podcasts_folgen"),
                 QStringLiteral("podcast_id int(4),titel varchar(255),description varchar(1024),"
                                "enclosure_url varchar(255),enclosure_size int(4),datei_pfad varchar(255),"
                                "listen_count int,datum timestamp,mark_for_removal int(2)"));
        QCOMPARE(tableColumns("listen_time"),
                 QStringLiteral("id integer,stream_id varchar(10),von varchar(14),bis varchar(14),"
                                "url varchar(256),durationconnect int(4)"));
        QCOMPARE(tableColumns("podcast_usage"), QStringLiteral("id integer,podcast_id int(4)"));
        QCOMPARE(tableColumns("sys_val"), QStringLiteral("key varchar(50),value blob"));
        QCOMPARE(tableColumns("eq_settings"),
                 QStringLiteral("id integer,name varchar(50),eq_settings varchar(50),editAble integer"));
        // enclosure_url is unique: a second row with the same URL is refused.
        QVERIFY(q.exec("insert into podcasts_folgen (podcast_id,enclosure_url) values (1,'u')"));
        QVERIFY(!q.exec("insert into podcasts_folgen (podcast_id,enclosure_url) values (2,'u')"));

        QVERIFY(q.exec("select id,name,eq_settings,editAble from eq_settings order by id"));
        QStringList presets;
        while (q.next())
            presets << QStringLiteral("%1|%2|%3|%4")
                           .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString());
        // One string per row in the form id, name, values, editAble. The ids count from 1 without
        // a gap, so the presets were written once and in this order.
        QCOMPARE(presets, (QStringList{"1|Standart|180,180,180,180,180,180,180,180,180,180|0",
                                       "2|Pop|175,185,210,215,210,170,200,200,170,170|0",
                                       "3|Rock|220,205,160,150,170,180,220,240,240,240|0",
                                       "4|Klassik|180,180,180,180,180,180,140,140,140,120|0",
                                       "5|Soft|200,180,175,170,175,200,220,230,235,240|0",
                                       "6|Reggae|180,180,175,200,180,200,200,180,180,180|0",
                                       "7|Dance|240,230,200,180,180,160,150,140,140,180|0",
                                       "8|Club|180,180,200,220,220,220,200,180,180,180|0",
                                       "9|Techno|220,205,180,155,165,180,215,235,230,225|0",
                                       "10|Xtra Bass|230,230,230,200,180,160,150,140,130,130|0",
                                       "11|Party|220,220,180,180,180,180,180,180,210,210|0",
                                       "12|Konzert|160,180,200,210,220,220,205,200,200,195|0"}));
        // No condition in the query: the version must be the sole row, so a new file starts
        // without any stored setting.
        QVERIFY(q.exec("select key,value from sys_val"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("DB_VERSION"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("1"));
        QVERIFY(!q.next());

        QSqlQuery mode;
        QVERIFY(mode.exec("PRAGMA journal_mode") && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
        // Unlike the journal mode, which WAL leaves recorded in the file, the synchronous level
        // belongs to the connection. It has to be asked on the connection of Database; a RawDb
        // would show its own default.
        QVERIFY(mode.exec("PRAGMA synchronous") && mode.next());
        QCOMPARE(mode.value(0).toInt(), 1); // NORMAL
    }

    // Primary keys, generated ids, unique columns and (no) defaults of every table.
    void keysAndDefaults()
    {
        TestDatabase::fresh();
        const QStringList tables{"localRecordingLogos",
                                 "regularLocalRecordings",
                                 "localRecordings",
                                 "localRecording_regularLocalRecordings",
                                 "localRecording_files",
                                 "rdb_user_stations",
                                 "podcasts",
                                 "podcasts_folgen",
                                 "listen_time",
                                 "podcast_usage",
                                 "sys_val",
                                 "eq_settings"};
        // Tables missing here give an empty string in the lookup below, so they must have no
        // primary key at all.
        const QHash<QString, QString> primaryKey{{"regularLocalRecordings", "id"},
                                                 {"localRecordings", "id"},
                                                 {"rdb_user_stations", "id"},
                                                 {"podcasts", "id"},
                                                 {"listen_time", "id"},
                                                 {"podcast_usage", "id"},
                                                 {"eq_settings", "id"}};
        // podcasts has a primary key but is not in this list, because its ids come from outside.
        const QStringList generated{"regularLocalRecordings", "localRecordings", "rdb_user_stations", "listen_time",
                                    "podcast_usage",          "eq_settings"};
        for (const QString& table : tables) {
            QSqlQuery q;
            QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
            QStringList pk;
            while (q.next()) {
                const QString column = q.value(1).toString();
                // Columns of table_info: 3 is the not-null flag, 4 the default, 5 the position in
                // the primary key, which is 0 for a column outside it.
                QVERIFY2(q.value(3).toInt() == 0, qPrintable(table + "." + column + " is not null"));
                QVERIFY2(q.value(4).isNull(), qPrintable(table + "." + column + " has a default"));
                if (q.value(5).toInt() > 0)
                    pk << column;
            }
            QCOMPARE(pk.join(','), primaryKey.value(table));

            QVERIFY(
                q.exec(QStringLiteral("select sql from sqlite_master where type='table' and name='%1'").arg(table)));
            QVERIFY(q.next());
            // table_info does not tell whether ids are generated with AUTOINCREMENT, so the stored
            // CREATE statement is searched for the word.
            QCOMPARE(q.value(0).toString().contains("AUTOINCREMENT", Qt::CaseInsensitive), generated.contains(table));

            QStringList unique;
            // Column 2 of index_list is 1 for a unique index. The names are collected first, and a
            // second query then looks up the columns of each.
            QVERIFY(q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(table)));
            QStringList indexes;
            while (q.next())
                if (q.value(2).toInt() == 1)
                    indexes << q.value(1).toString();
            for (const QString& index : indexes) {
                QSqlQuery cols;
                QVERIFY(cols.exec(QStringLiteral("PRAGMA index_info(%1)").arg(index)));
                while (cols.next())
                    unique << cols.value(2).toString();
            }
            unique.sort();
            // A key declared exactly as "integer primary key" is the rowid itself and has no
            // index, so those tables show nothing here. The id of podcasts is declared int(4),
            // which gives it a unique index of its own.
            const QString expectedUnique = table == "podcasts_folgen" ? "enclosure_url"
                                           : table == "podcasts"      ? "id"
                                                                      : "";
            QCOMPARE(unique.join(','), expectedUnique);
        }

        // podcasts keeps the server's id: no generated id, a second row with the same id is refused.
        QSqlQuery q;
        QVERIFY(q.exec("insert into podcasts (id,title) values (4711,'a')"));
        QVERIFY(!q.exec("insert into podcasts (id,title) values (4711,'b')"));
        // A generated id is not given again after its row was deleted.
        QVERIFY(q.exec("insert into listen_time (stream_id) values ('1')"));
        const qint64 first = q.lastInsertId().toLongLong();
        QVERIFY(q.exec(QStringLiteral("delete from listen_time where id=%1").arg(first)));
        QVERIFY(q.exec("insert into listen_time (stream_id) values ('2')"));
        // The table is empty again after the delete, so plain rowids would start over and hand out
        // the same id. AUTOINCREMENT remembers the highest one: after 1 comes 2.
        QCOMPARE(q.lastInsertId().toLongLong(), first + 1);
    }

    void reopeningAddsNothing()
    {
        TestDatabase::fresh();
        TestDatabase::reopen();
        TestDatabase::reopen();
        QSqlQuery q;
        QVERIFY(q.exec("select count(*), max(id) from eq_settings") && q.next());
        QCOMPARE(q.value(0).toInt(), 12);
        // The highest id is checked besides the count, because deleting the presets and writing
        // them again would also leave 12 rows, but with ids up to 24.
        QCOMPARE(q.value(1).toInt(), 12);
        QVERIFY(q.exec("select count(*) from sys_val where key='DB_VERSION'") && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void presetsComeBackAfterAllWereDeleted()
    {
        TestDatabase::fresh();
        QVERIFY(QSqlQuery().exec("delete from eq_settings"));
        TestDatabase::reopen();
        QSqlQuery q;
        QVERIFY(q.exec("select min(id), max(id), count(*) from eq_settings") && q.next());
        // The delete empties the table but not the AUTOINCREMENT counter, which stands at 12. The
        // new set therefore gets the ids 13 to 24.
        QCOMPARE(q.value(0).toInt(), 13);
        QCOMPARE(q.value(1).toInt(), 24);
        QCOMPARE(q.value(2).toInt(), 12);
    }

    void fileOfAnOlderInstallIsMadePrivate()
    {
        TestDatabase::fresh();
        Database::destroyInstance();
        const QString path = Database::databaseFilePath();
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        // Makes sure the file really is readable for group and others before the reopening;
        // otherwise the 0600 below would prove nothing.
        QCOMPARE(modeOf(path), 0644);
        TestDatabase::reopen();
        QCOMPARE(modeOf(path), 0600);
    }

    void twoProcessesOpeningANewFileLeaveOnePresetSet()
    {
        Database::destroyInstance();
        // Which child comes first differs from run to run, so the race is repeated, each time in
        // an empty folder with six openers.
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir home;
            QVERIFY(home.isValid());
            const QStringList outputs = spawnOpeners(home.path(), 6);
            for (const QString& out : outputs)
                QVERIFY2(out.contains("open=1") && out.contains("alive"), qPrintable(out));
            const QString file = home.path() + QStringLiteral("/kalvoro-Player/halvana_db.db");
            QCOMPARE(modeOf(home.path() + QStringLiteral("/kalvoro-Player")), 0700);
            QCOMPARE(modeOf(file), 0600);
            RawDb raw(file);
            QCOMPARE(raw.scalar("select count(*) from eq_settings").toInt(), 12);
            // Twelve rows with 12 as the highest id mean that no second set was written, not even
            // one that was deleted afterwards.
            QCOMPARE(raw.scalar("select max(id) from eq_settings").toInt(), 12);
            QCOMPARE(raw.scalar("select count(*) from sys_val where key='DB_VERSION'").toInt(), 1);
            QCOMPARE(raw.scalar("select count(*) from sqlite_master where type='table' and name not like 'sqlite_%'")
                         .toInt(),
                     12);
        }
    }

    // The other process is inside its first start (presets written, not yet committed) when
    // this one opens the file: it must wait for that start instead of counting an empty table.
    void openingWaitsForTheOtherProcessesFirstStart()
    {
        Database::destroyInstance();
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // A file with every table but no presets yet, as in the middle of a first start.
        QVERIFY(spawnOpeners(home.path(), 1).first().contains("open=1"));
        const QString file = home.path() + QStringLiteral("/kalvoro-Player/halvana_db.db");
        RawDb raw(file);
        // The child left a complete store. Taking out its presets and version row, while the
        // tables stay, gives the state between creating the tables and filling them.
        QVERIFY(raw.exec("delete from eq_settings"));
        QVERIFY(raw.exec("delete from sys_val"));
        // IMMEDIATE takes the write lock now and not at the first insert. In WAL mode others can
        // still read, but they see the last committed state, which is an empty preset table. An
        // opener that merely counted would find 0 and add its own twelve, 24 in all.
        QVERIFY(raw.exec("BEGIN IMMEDIATE"));
        for (int i = 0; i < 12; ++i)
            QVERIFY(raw.exec("insert into eq_settings (name,eq_settings,editAble) values ('p','180',0)"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        env.insert(QStringLiteral("HALVANA_KEYRING"), QStringLiteral("memory"));
        QProcess child;
        child.setProcessEnvironment(env);
        // Start time 0: the child needs no appointment here, as the lock is already held.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-child"), QStringLiteral("0")});
        QVERIFY(child.waitForStarted());
        // A child that has ended by now did not wait for the transaction. Running out of the 800
        // ms is the expected result.
        QVERIFY(!child.waitForFinished(800)); // held up by our write lock
        QVERIFY(raw.exec("COMMIT"));
        QVERIFY(child.waitForFinished(10000));
        QVERIFY(QString::fromLocal8Bit(child.readAllStandardOutput()).contains("open=1"));
        // The twelve rows are the ones inserted above. The child counted after the commit, found
        // them and added none.
        QCOMPARE(raw.scalar("select count(*) from eq_settings").toInt(), 12);
        // The transaction above wrote no version row, so this one comes from the child: it did
        // finish its own part of the first start after the wait.
        QCOMPARE(raw.scalar("select count(*) from sys_val where key='DB_VERSION'").toInt(), 1);
    }

    void unopenableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder in its place") << "folder";
        QTest::newRow("not a database") << "garbage";
    }

    void unopenableFile()
    {
        QFETCH(QString, kind);
        Database::destroyInstance();
        TestDatabase::removeFiles();
        const QString path = Database::databaseFilePath();
        QByteArray garbage;
        if (kind == "folder") {
            // Creates a folder under the very name of the database file, which SQLite cannot open
            // as a file.
            QVERIFY(QDir().mkpath(path));
        } else {
            // 50 bytes repeated 200 times make 10,000 bytes without an SQLite header. SQLite looks
            // at the content when it first reads the file, so merely opening a connection would
            // not reveal the problem.
            garbage = QByteArray("this is no SQLite file, and it must stay as it is\n").repeated(200);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        // Removes entries of earlier tests, so the message found in the log below was written by
        // this failure.
        QFile::remove(PlayerDaemonBase::logFilePath());

        // The window: the failure goes to the hook's popup as well as to the log.
        MessageHooks hooks;
        AppHooks::install(&hooks);
        Database::instance();
        QVERIFY(!Database::isOpen());
        // One failed opening gives one popup. The path stands in the message, and the size check
        // after it makes sure that some text follows the path.
        QCOMPARE(hooks.messages.size(), 1);
        QVERIFY2(hooks.messages.first().startsWith("DB: fehler " + path + " "), qPrintable(hooks.messages.first()));
        QVERIFY(hooks.messages.first().size() > QString("DB: fehler " + path + " ").size());
        // Everything reads empty, nothing is stored, nothing crashes.
        QCOMPARE(Database::GetDBSettings("volume"), QString());
        // The write has to report its failure to the caller through its result, while the read
        // before it just gives an empty string.
        QVERIFY(!Database::SetDBSettings("volume", "3"));
        QVERIFY(Database::instance()->getEqSettings().isEmpty());
        QVERIFY(!Database::instance()->getEqSetting());
        Database::instance()->addUsageTracking("1", "a", "b", "u", 1);
        AppHooks::install(nullptr);

        QFile log(PlayerDaemonBase::logFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("DB: fehler " + path + " "));
        if (kind == "garbage") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Byte for byte the same: a file that is no database must not be overwritten or
            // replaced by a new store, since it may hold something the user wants.
            QCOMPARE(f.readAll(), garbage);
        }

        // The recorder (no window, no hooks): stderr and the log; the process goes on.
        Database::destroyInstance();
        QStringList errors;
        // The child gets the data folder of this process and so meets the same unusable path.
        const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
        const QStringList out = spawnOpeners(dataHome, 1, &errors);
        // The child must report the failed opening and still reach its last line. Its error
        // output, which no hook could receive there, has to carry the same message start.
        QVERIFY2(out.first().contains("open=0") && out.first().contains("alive"), qPrintable(out.first()));
        QVERIFY2(errors.first().contains("DB: fehler " + path + " "), qPrintable(errors.first()));

        if (kind == "folder")
            QVERIFY(QDir(path).removeRecursively());
        else
            QFile::remove(path);
        // With the obstacle gone the same path must give a working store again, in a process that
        // has already failed to open it once.
        TestDatabase::fresh();
        QVERIFY(Database::isOpen());
    }
};

// Written out instead of using the shared test macro because the same executable also has to run
// as the child.
int main(int argc, char** argv)
{
    // Comes before TestEnv::setUp, so the child keeps the data folder and keyring setting its
    // parent put into the environment. The raw argv is compared because no application object
    // exists yet.
    if (argc >= 2 && qstrcmp(argv[1], "--open-child") == 0) {
        QCoreApplication app(argc, argv);
        return runOpenChild(app.arguments());
    }
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    tst_databasefile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_databasefile.moc"
