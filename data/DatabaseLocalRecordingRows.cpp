/*
 * Reads rows of localRecordings with their files, and adds a new row together with its logo. The
 * lookups are keyed by the row's id, or by broadcast id and start time, and a failed query gives
 * the same result as one that finds nothing: "-1", an empty list or a count of 0. Whether a
 * recording plays is decided from its status first and from its files on disk only when the status
 * leaves that open. The insert puts the recording and its logo in one transaction, so that neither
 * is kept without the other.
 */
#include "data/Database.h"
#include "data/SqlExec.h"

#include "base/PlayerDaemonBase.h"
#include "data/DbTransaction.h"
#include "data/LocalRecordingColumns.h"
#include "data/LogoBytes.h"
#include "data/RecordingStatus.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

// Turns the row the query stands on into JSON; the caller must have moved to it with next(). The
// query is only read, not advanced, so a caller can loop over many rows. Some keys differ from
// their columns: recording_id becomes recordingId, bild_quelle becomes bildQuelle.
void Database::localRecordingQueryToJson(QSqlQuery* query, QJsonObject* json)
{
    if (!query || !json)
        return;
    const QSqlQuery& q = *query;
    const QSqlRecord rec = q.record();
    // A column the select did not name gives an invalid QVariant, which ends as empty text or 0.
    // Selects with fewer columns can therefore share this method.
    auto value = [&q, &rec](const char* name) {
        const int i = rec.indexOf(QLatin1String(name));
        return i < 0 ? QVariant() : q.value(i);
    };
    auto text = [&value](const char* name) { return value(name).toString(); };
    auto integer = [&value](const char* name) { return value(name).toInt(); };
    // The 14 digits of a time are one number; an int would overflow.
    auto digits = [&value](const char* name) { return value(name).toDouble(); };

    // These two keys appear only when the select has the columns, so a reader can tell a grouped
    // result from a plain one. The other keys are written in both cases.
    if (rec.indexOf(QStringLiteral("anzItemsInGroup")) >= 0)
        json->insert(QStringLiteral("anzItemsInGroup"), integer("anzItemsInGroup"));
    if (rec.indexOf(QStringLiteral("itemIdsInGroup")) >= 0)
        json->insert(QStringLiteral("itemIdsInGroup"), text("itemIdsInGroup"));
    json->insert(QStringLiteral("recordingId"), text("recording_id"));
    json->insert(QStringLiteral("id"), text("id"));
    json->insert(QStringLiteral("status"), integer("status"));
    json->insert(QStringLiteral("channelId"), integer("channelId"));
    json->insert(QStringLiteral("channelName"), text("channelName"));
    // 20240131201500 is far above the int limit of 2147483647, but below 2^53, so a double still
    // holds each digit exactly.
    json->insert(QStringLiteral("startTime"), digits("startTime"));
    json->insert(QStringLiteral("endTime"), digits("endTime"));
    json->insert(QStringLiteral("preTime"), text("preTime"));
    json->insert(QStringLiteral("postTime"), text("postTime"));
    json->insert(QStringLiteral("title"), text("title"));
    json->insert(QStringLiteral("description"), text("description"));
    json->insert(QStringLiteral("format"), text("format"));
    json->insert(QStringLiteral("groupId"), integer("groupId"));
    json->insert(QStringLiteral("broadcastId"), text("broadcast_id"));
    json->insert(QStringLiteral("bild"), text("bild"));
    json->insert(QStringLiteral("bildQuelle"), text("bild_quelle"));
    json->insert(QStringLiteral("bildFotograf"), text("bild_fotograf"));
    json->insert(QStringLiteral("genreText"), text("genreText"));
    json->insert(QStringLiteral("genreIds"), text("genreIds"));
    json->insert(QStringLiteral("currentPart"), integer("currentPart"));
    json->insert(QStringLiteral("numberOfParts"), integer("numberOfParts"));
}

// Splits a key such as "4711###20240131201500" into broadcast id and start time and looks for a
// row with both. The start is compared as stored, so it must have the same digits. "-1" stands for
// a key without separator, a failed query and no match alike.
QString Database::getLocalRecordingIdByBroadcastId(QString broadcastKey)
{
    const QStringList parts = broadcastKey.split(QStringLiteral("###"), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return QStringLiteral("-1");
    QSqlQuery q;
    q.prepare(QStringLiteral("select id from localRecordings where broadcast_id = :broadcast_id AND startTime = "
                             ":startTime"));
    q.bindValue(QStringLiteral(":broadcast_id"), parts.at(0));
    q.bindValue(QStringLiteral(":startTime"), parts.at(1));
    if (SqlExec::run(q) && q.next())
        return q.value(0).toString();
    return QStringLiteral("-1");
}

QStringList Database::getRecordingFilesFromRecording(QString localRecordingId)
{
    QStringList files;
    QSqlQuery q;
    // The order by index_nr gives the parts in playing order; callers rely on the list position,
    // as the index itself is not returned.
    q.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = :id order by "
                             "index_nr"));
    q.bindValue(QStringLiteral(":id"), localRecordingId);
    if (SqlExec::run(q)) {
        while (q.next())
            files.append(q.value(0).toString());
    }
    return files;
}

bool Database::localRecordingPlays(const QString& localRecordingId, int status)
{
    // These two states count as playable without a look at the disk.
    if (status == RecordingStatus::Finished || status == RecordingStatus::FinishedDiskFull)
        return true;
    if (!RecordingStatus::isDone(status))
        return false; // planned or still being recorded
    // Done in some other way: the recording plays if at least one of its files is there. With no
    // file rows the list is empty and any_of gives false.
    const QStringList files = getRecordingFilesFromRecording(localRecordingId);
    return std::any_of(files.cbegin(), files.cend(), [](const QString& file) { return QFileInfo(file).isFile(); });
}

// Gives the number of file rows and, if lastIndex is not null, the highest index_nr. The two
// differ when there are gaps: rows 1 and 3 give a count of 2 and a last index of 3.
int Database::recordingFileCount(const QString& localRecordingId, int* lastIndex)
{
    QSqlQuery q;
    // An aggregate without group by returns one row even when nothing matches; max is then NULL,
    // and coalesce makes it 0.
    q.prepare(QStringLiteral("select count(1), coalesce(max(index_nr),0) from localRecording_files where "
                             "localRecordingId = :id"));
    q.bindValue(QStringLiteral(":id"), localRecordingId);
    int count = 0;
    int last = 0;
    if (SqlExec::run(q) && q.next()) {
        count = q.value(0).toInt();
        last = q.value(1).toInt();
    }
    if (lastIndex)
        *lastIndex = last;
    return count;
}

namespace {
// An unset text would bind as NULL; the row keeps '' there.
QString textValue(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}
}

// Returns the id of the new row, or 0 when nothing was stored. Each failure after the transaction
// has opened rolls back or fails in the commit, so a returned id has its logo row too.
qint64 Database::addLocalRecordingRow(const LocalRecordingColumns& row, const QImage& logo)
{
    instance(); // opens the default connection
    DbTransaction tx;
    if (!tx.active()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Aufnahme nicht eingeplant: Datenbank nicht beschreibbar"));
        return 0;
    }
    QSqlQuery q;
    q.prepare(QStringLiteral(
        "insert into localRecordings (recording_id,status,channelId,channelName,startTime,endTime,preTime,postTime,"
        "title,description,format,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,genreIds,currentPart,"
        "numberOfParts) values(:recording_id,:status,:channelId,:channelName,:startTime,:endTime,:preTime,:postTime,"
        ":title,:description,:format,:broadcast_id,:bild,:bild_quelle,:bild_fotograf,:genreText,:genreIds,"
        ":currentPart,:numberOfParts)"));
    // Pairs each placeholder with a pointer into row, which outlives the loop below. A new column
    // needs its name in the insert, its placeholder and a line here.
    const std::pair<const char*, const QString*> values[] = {
        {":recording_id", &row.recordingId},
        {":status", &row.status},
        {":channelId", &row.channelId},
        {":channelName", &row.channelName},
        {":startTime", &row.startTime},
        {":endTime", &row.endTime},
        {":preTime", &row.preTime},
        {":postTime", &row.postTime},
        {":title", &row.title},
        {":description", &row.description},
        {":format", &row.format},
        {":broadcast_id", &row.broadcastId},
        {":bild", &row.bild},
        {":bild_quelle", &row.bildQuelle},
        {":bild_fotograf", &row.bildFotograf},
        {":genreText", &row.genreText},
        {":genreIds", &row.genreIds},
        {":currentPart", &row.currentPart},
        {":numberOfParts", &row.numberOfParts},
    };
    for (const auto& value : values)
        q.bindValue(QLatin1String(value.first), textValue(*value.second));
    if (!q.exec()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Aufnahme nicht eingeplant: ") + q.lastError().text());
        tx.rollback();
        return 0;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    // Releases the insert statement before the next one runs and the transaction is committed.
    q.finish();

    QSqlQuery logoRow;
    logoRow.prepare(QStringLiteral("insert into localRecordingLogos (localRecordingId,logo) values (?,?)"));
    logoRow.addBindValue(id);
    logoRow.addBindValue(LogoBytes::png(logo));
    // The id is tested after the logo values are bound but before the insert runs, so no logo row
    // is written for id 0.
    if (id <= 0 || !logoRow.exec()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("Logo der Aufnahme nicht gespeichert: ")
                                   + logoRow.lastError().text());
        tx.rollback();
        return 0;
    }
    return tx.commit() ? id : 0;
}
