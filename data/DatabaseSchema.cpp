/*
 * Sets up the store: creates the tables, fills in the equalizer presets and moves the values of
 * the SecretSettings keys out of the sys_val table. Both methods work inside the write transaction
 * from setupTransaction and return false when they cannot get it, so that the caller can try
 * again. createTables has to come first, because moveSecretsOutOfSettings reads a table it
 * creates.
 */
#include "data/Database.h"

#include "base/PlayerDaemonBase.h"

#include "data/DbTransaction.h"
#include "data/SecretSettings.h"
#include "data/SqlExec.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace {
// Each statement says "if not exists", so a run over an existing file changes no table in it. For
// the same reason a column added here reaches new files only; existing ones would need an "alter
// table" of their own. sys_val has no unique key, which is why its readers and writers allow for
// several rows per key.
const char* const kCreate[] = {
    "create table if not exists localRecordingLogos ( localRecordingId INTEGER, logo blob )",
    "create table if not exists regularLocalRecordings (id INTEGER primary key AUTOINCREMENT, recording_id "
    "varchar(256),status int(4),channelId varchar(256),channelName varchar(256),startTime varchar(16),endTime "
    "varchar(16),preTime int(4),postTime int(4),title varchar(1024),description varchar(1024),format "
    "varchar(256),groupId varchar(256),broadcast_id varchar(256),bild varchar(256),bild_quelle "
    "varchar(256),bild_fotograf varchar(256),genreText varchar(256),genreIds varchar(256),currentPart "
    "int(4),numberOfParts int(4),regular_days varchar(50),regular_details varchar(50),regular_type int(4),active "
    "int(1))",
    "create table if not exists localRecordings(id INTEGER primary key AUTOINCREMENT,recording_id "
    "varchar(256),status int(4),channelId varchar(256),channelName varchar(256),startTime varchar(16),endTime "
    "varchar(16),preTime int(4),postTime int(4),title varchar(1024),description varchar(1024),format "
    "varchar(256),groupId varchar(256),broadcast_id varchar(256),bild varchar(256),bild_quelle "
    "varchar(256),bild_fotograf varchar(256),genreText varchar(256),genreIds varchar(256),currentPart "
    "int(4),numberOfParts int(4),regular_days,regular_details,regular_type)",
    "create table if not exists localRecording_regularLocalRecordings(localRecordingId "
    "INTEGER,regularLocalRecordingId INTEGER)",
    "create table if not exists localRecording_files(localRecordingId INTEGER,filename varchar(1024),index_nr int)",
    "create table if not exists rdb_user_stations (id INTEGER primary key AUTOINCREMENT,name varchar(50),homepage "
    "varchar(150),genre_id int(4),genre_txt varchar(100),stream_url varchar(255))",
    "create table if not exists podcasts (id int(4) primary key,folgen_count int(4),url varchar(255),title "
    "varchar(255),description varchar(1024),homepage varchar(255),channel_id int(4),sprache_id int(4),logo "
    "blob,creationtime timestamp,ratingsum int,ratingcount int,autor varchar(255),genreText varchar(255))",
    "create table if not exists podcasts_folgen (podcast_id int(4),titel varchar(255),description "
    "varchar(1024),enclosure_url varchar(255) unique,enclosure_size int(4),datei_pfad varchar(255),listen_count "
    "int,datum timestamp,mark_for_removal int(2))",
    "create table if not exists listen_time (id INTEGER primary key AUTOINCREMENT,stream_id varchar(10),von "
    "varchar(14),bis varchar(14),url varchar(256),durationconnect int(4))",
    "create table if not exists podcast_usage (id INTEGER primary key AUTOINCREMENT,podcast_id int(4))",
    "create table if not exists sys_val (key varchar(50),value blob)",
    "create table if not exists eq_settings (id integer primary key AUTOINCREMENT,name varchar(50),eq_settings "
    "varchar(50),editAble integer)",
};

// One equalizer setting that is written to eq_settings when that table is empty.
struct Preset
{
    // Source text for the translation, looked up when the row is inserted.
    const char* name;
    // Ten numbers separated by commas, stored as this one string.
    const char* values;
};

// The spelling of a name is also its key in the translation files, "Standart" included: a changed
// name no longer finds its translations.
const Preset kPresets[] = {
    {QT_TRANSLATE_NOOP("Database", "Standart"), "180,180,180,180,180,180,180,180,180,180"},
    {QT_TRANSLATE_NOOP("Database", "Pop"), "175,185,210,215,210,170,200,200,170,170"},
    {QT_TRANSLATE_NOOP("Database", "Rock"), "220,205,160,150,170,180,220,240,240,240"},
    {QT_TRANSLATE_NOOP("Database", "Klassik"), "180,180,180,180,180,180,140,140,140,120"},
    {QT_TRANSLATE_NOOP("Database", "Soft"), "200,180,175,170,175,200,220,230,235,240"},
    {QT_TRANSLATE_NOOP("Database", "Reggae"), "180,180,175,200,180,200,200,180,180,180"},
    {QT_TRANSLATE_NOOP("Database", "Dance"), "240,230,200,180,180,160,150,140,140,180"},
    {QT_TRANSLATE_NOOP("Database", "Club"), "180,180,200,220,220,220,200,180,180,180"},
    {QT_TRANSLATE_NOOP("Database", "Techno"), "220,205,180,155,165,180,215,235,230,225"},
    {QT_TRANSLATE_NOOP("Database", "Xtra Bass"), "230,230,230,200,180,160,150,140,130,130"},
    {QT_TRANSLATE_NOOP("Database", "Party"), "220,220,180,180,180,180,180,180,210,210"},
    {QT_TRANSLATE_NOOP("Database", "Konzert"), "160,180,200,210,220,220,205,200,200,195"},
};
}

namespace {
// The setup's write transaction: the store's busy wait, or the recorder's short one.
std::unique_ptr<DbTransaction> setupTransaction()
{
    // Zero or more is a wait in milliseconds; a negative value leaves the choice to the default
    // constructor of DbTransaction.
    const int waitMs = Database::setupWaitMs();
    return waitMs >= 0 ? std::make_unique<DbTransaction>(waitMs) : std::make_unique<DbTransaction>();
}
}

// Can be run at every start, as existing tables and presets are left alone. True says that the
// transaction was obtained, not that each statement in it went through.
bool Database::createTables()
{
    // One write transaction, so that two processes opening a new file at once leave one set of presets.
    const std::unique_ptr<DbTransaction> tx = setupTransaction();
    // The other process holds the file (and sets it up): nothing runs outside the transaction;
    // the recorder comes back later, the window finds what the other process made.
    if (!tx->active())
        return false;
    // DbTransaction works on the default connection, so these statements belong to it only as long
    // as m_db is that same connection.
    QSqlQuery q(m_db);
    for (const char* sql : kCreate)
        SqlExec::run(q, QLatin1String(sql));

    // Presets go in only while the table has no row at all. Of two processes starting together,
    // the second gets the lock after the first one's commit, counts 12 rows and inserts none.
    if (SqlExec::run(q, QStringLiteral("select count(1) from eq_settings")) && q.next() && q.value(0).toInt() == 0) {
        q.finish();
        QSqlQuery ins(m_db);
        ins.prepare(QStringLiteral("insert into eq_settings (name,eq_settings,editAble) values(:name,:eq_settings,0)"));
        for (const Preset& p : kPresets) {
            // The name is stored already translated, so a later change of language does not alter
            // the presets in an existing file.
            ins.bindValue(QStringLiteral(":name"), QCoreApplication::translate("Database", p.name));
            ins.bindValue(QStringLiteral(":eq_settings"), QString::fromLatin1(p.values));
            SqlExec::run(ins);
        }
    }
    // Also needed when presets were found: the count query is then still on its row and should be
    // closed before the commit.
    q.finish();
    // Needs sys_val, so it follows the create statements. The guard inside SetDBSettings becomes a
    // savepoint of this transaction, so the version is committed or dropped together with the
    // tables.
    SetDBSettings(QStringLiteral("DB_VERSION"), QStringLiteral("1"));
    tx->commit();
    return true;
}

// Hands each stored value to SecretSettings and deletes its rows only after it was taken. A
// refused key keeps its rows, so the next run offers it again. The result is false only when the
// transaction was not obtained; a refused key does not change it.
bool Database::moveSecretsOutOfSettings()
{
    bool moved = false;
    {
        const std::unique_ptr<DbTransaction> tx = setupTransaction();
        if (!tx->active())
            return false;
        for (const QString& key : SecretSettings::keys()) {
            QSqlQuery q(m_db);
            // A key can have several rows. The one with the highest rowid counts, as in
            // GetDBSettings, so both agree on the value.
            q.prepare(QStringLiteral("select value from sys_val where key=:key order by rowid"));
            q.bindValue(QStringLiteral(":key"), key);
            if (!SqlExec::run(q) || !q.next())
                continue;
            QString last;
            // The next() above already stands on the first row, hence the test at the end: rows
            // "a" and "b" leave "b" in last.
            do {
                last = q.value(0).toString();
            } while (q.next());
            q.finish();
            // Adoption comes before the delete. If the delete or the commit then fails, the value
            // exists in both places and the next run repeats the move.
            if (!SecretSettings::adoptLegacyValue(key, last)) {
                // Deleting it now would lose the password for good.
                PlayerDaemonBase::AddToLog(QStringLiteral("Keyring: no keyring took %1; it stays in the settings "
                                                          "table until one does")
                                               .arg(key));
                continue;
            }
            QSqlQuery del(m_db);
            del.prepare(QStringLiteral("delete from sys_val where key=:key"));
            del.bindValue(QStringLiteral(":key"), key);
            // The delete has to stand left of the ||: the other way round, the first success would
            // skip the deletes of all later keys.
            moved = SqlExec::run(del) || moved;
        }
        tx->commit();
    }
    // Placed after the block because SQLite refuses a checkpoint while the connection's own write
    // transaction is open.
    if (moved) {
        // Write the cleared pages back into the file and empty the log, so no copy of the old row stays behind.
        QSqlQuery q(m_db);
        SqlExec::run(q, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    return true;
}
