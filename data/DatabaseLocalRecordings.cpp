/*
 * Plans recordings from broadcasts, stores downloaded cloud recordings as local ones, and cancels
 * or deletes them. Planning waits for the broadcast's details, then checks for an existing row and
 * inserts under one write lock, and reports the outcome by localRecordingPlanned. A cloud copy
 * that meets a locked store is written to disk as waiting work and tried again, also after a
 * restart, until storeCloudCopy says it is over. Logos are stored at once with whatever image is
 * at hand and rewritten when the real one has loaded. Deletion takes the rows first and the files
 * only after the commit.
 */
#include "data/Database.h"

#include "base/AppHooks.h"
#include "base/AsciiDate.h"
#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/CloudRecordingName.h"
#include "data/DbTransaction.h"
#include "data/ImageManager.h"
#include "data/LogoBytes.h"
#include "data/RecordingFolders.h"
#include "data/RegularFile.h"
#include "data/SqlExec.h"
#include "data/WaitingStoreWork.h"
#include "data/kalvoroDataModel.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace {
// The kind under which waiting copies are appended, listed and dropped; the three must use the
// same one, or entries would not be found again.
const QString& kCloudCopy = WaitingStoreWork::CloudCopy;

QString role(const QModelIndex& index, int r)
{
    return index.data(r).toString();
}

// A row's id role as the integer the tables key on; 0 when it is none.
qint64 rowId(const QModelIndex& index)
{
    bool ok = false;
    const qint64 id = index.data(kalvoroDataModel::IdRole).toString().toLongLong(&ok);
    return ok ? id : 0;
}

// "4711###20240131201500" gives "4711"; a key without separator is taken whole.
QString broadcastIdOfKey(const QString& key)
{
    const int sep = key.indexOf(QLatin1String("###"));
    return sep < 0 ? key : key.left(sep);
}

// Runs inside the transaction its callers have open, so the logo is committed together with the
// recording's row.
bool storeLogo(qint64 recordingId, const QImage& logo)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("insert into localRecordingLogos (localRecordingId,logo) values (?,?)"));
    q.addBindValue(recordingId);
    q.addBindValue(LogoBytes::png(logo));
    return SqlExec::run(q);
}
}

// Rewrites the stored logo once the image cache has the real one. The watcher lives until
// then (a failed fetch brings the broken-link icon, which also ends it) or until the store goes.
static void armLogoRewrite(Database* db, int id, const QString& url)
{
    // Nothing to wait for: without a url no image will come, and an image already in the cache
    // needs no later rewrite.
    if (url.isEmpty() || !LogoBytes::isDefaultLogo(LogoBytes::cached(url)))
        return;
    auto* watcher = new QObject(db);
    // imageLoaded is not tied to this url, so each call looks in the cache for its own image and
    // goes on waiting while the default logo is still there. The watcher as context ends the
    // connection when the store deletes it.
    QObject::connect(ImageManager::instance(), &ImageManager::imageLoaded, watcher, [db, watcher, id, url] {
        if (LogoBytes::isDefaultLogo(LogoBytes::cached(url)))
            return;
        db->updateLogo(id, url);
        watcher->deleteLater();
        // deleteLater works only once control is back in the event loop; the disconnect keeps a
        // further imageLoaded before then from rewriting the logo again.
        QObject::disconnect(ImageManager::instance(), nullptr, watcher, nullptr);
    });
}

// Goes from the cloud id to the local row's id and from there to the files. An empty list can mean
// no local copy or a copy without file rows.
QStringList Database::getRecordingFilesFromCloudRecording(QString cloudRecordingId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select id from localRecordings where recording_id=:id"));
    q.bindValue(QStringLiteral(":id"), cloudRecordingId);
    if (!SqlExec::run(q) || !q.next())
        return QStringList();
    const QString id = q.value(0).toString();
    q.finish();
    return getRecordingFilesFromRecording(id);
}

// Asks only for a row with this cloud id; whether its files still exist is not checked.
bool Database::isRecordingDownloaded(QString cloudRecordingId)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("select 1 from localRecordings where recording_id=:id"));
    q.bindValue(QStringLiteral(":id"), cloudRecordingId);
    return SqlExec::run(q) && q.next();
}

// Plans one broadcast from its detail index and returns the new row's id, or 0. Each path emits
// localRecordingPlanned once, with the full key the caller asked for, so a waiting listener gets
// exactly one answer. indexFromList may be invalid; then no list entry is updated.
int Database::_localRecordingFromBroadcast(QModelIndex index, QModelIndex indexFromList)
{
    const QString key = role(index, kalvoroDataModel::IdRole);
    const QDateTime start = index.data(kalvoroDataModel::StartTimeRole).toDateTime();
    if (!index.isValid() || !start.isValid()) {
        // Without a start the row could never be recorded.
        PlayerDaemonBase::AddToLog(QStringLiteral("Sendung ohne Startzeit nicht eingeplant: ") + key);
        emit localRecordingPlanned(key, QStringLiteral("-1"), false);
        return 0;
    }
    // The row keeps id and start in separate columns, and the search below compares both: the same
    // broadcast id at another start time counts as another recording.
    const QString broadcastId = broadcastIdOfKey(key);
    // The end is the start plus the duration in seconds: 20:15:00 and 5400 give 21:45:00. Start
    // and end use the stored format, which the text comparison in the search depends on.
    const QString startText = AsciiDate::format(start, AsciiDate::storedFormat());
    const QString endText = AsciiDate::format(start.addSecs(index.data(kalvoroDataModel::DurationRole).toLongLong()),
                                              AsciiDate::storedFormat());
    const QString logoUrl = role(index, kalvoroDataModel::ImageRole);
    // The image is taken before the transaction opens, so the write lock is not held for it.
    const QImage logo =
        logoUrl.isEmpty() ? LogoBytes::cached(QString()) : ImageManager::instance()->getImage(logoUrl, QModelIndex());

    qint64 newId = 0;
    QString existingId;
    {
        // The check and the insert under one write lock: the window and the recorder may plan
        // the same broadcast at the same moment.
        DbTransaction tx;
        if (tx.active()) {
            QSqlQuery find;
            find.prepare(
                QStringLiteral("select id from localRecordings where broadcast_id = :broadcast_id AND startTime = "
                               ":startTime"));
            find.bindValue(QStringLiteral(":broadcast_id"), broadcastId);
            find.bindValue(QStringLiteral(":startTime"), startText);
            if (SqlExec::run(find) && find.next())
                existingId = find.value(0).toString();
            // Ends the read before the insert and the commit use the same connection.
            find.finish();

            if (existingId.isEmpty()) {
                newId = insertLocalRecording({
                    {QStringLiteral("recording_id"), QStringLiteral("")},
                    {QStringLiteral("status"), 0},
                    {QStringLiteral("channelId"), role(index, kalvoroDataModel::StationIdRole)},
                    {QStringLiteral("channelName"), role(index, kalvoroDataModel::StationNameRole)},
                    {QStringLiteral("startTime"), startText},
                    {QStringLiteral("endTime"), endText},
                    {QStringLiteral("preTime"), 0},
                    {QStringLiteral("postTime"), 0},
                    {QStringLiteral("title"), role(index, kalvoroDataModel::NameRole)},
                    {QStringLiteral("description"), role(index, kalvoroDataModel::DescriptionRole)},
                    {QStringLiteral("format"), QStringLiteral("")},
                    {QStringLiteral("groupId"), QStringLiteral("")},
                    {QStringLiteral("broadcast_id"), broadcastId},
                    {QStringLiteral("bild"), logoUrl},
                    {QStringLiteral("bild_quelle"), role(index, kalvoroDataModel::ImageSourceRole)},
                    {QStringLiteral("bild_fotograf"), role(index, kalvoroDataModel::PhotographerRole)},
                    {QStringLiteral("genreText"), role(index, kalvoroDataModel::GenreRole)},
                    {QStringLiteral("genreIds"), role(index, kalvoroDataModel::GenreIdsRole)},
                    {QStringLiteral("currentPart"), role(index, kalvoroDataModel::CurrentPartRole)},
                    {QStringLiteral("numberOfParts"), role(index, kalvoroDataModel::NumberOfPartsRole)},
                });
                if (newId > 0)
                    storeLogo(newId, logo);
            }
        }
        // Without a successful commit the id names no row, so it is cleared and the failure is
        // reported below. The block closes here so that the transaction is over before listeners
        // hear the signal and query the store themselves.
        if (!tx.commit())
            newId = 0;
    }

    if (newId <= 0) {
        // An existing recording is reported by its id with false, a failure by "-1" with false;
        // listeners can tell the two apart.
        emit localRecordingPlanned(key, existingId.isEmpty() ? QStringLiteral("-1") : existingId, false);
        return 0;
    }
    // Only now is the row committed; the rewrite updates the logo row by this id.
    armLogoRewrite(this, int(newId), logoUrl);
    // Gives the list entry the new recording's id. The entry may have gone while the details were
    // fetched, hence the test.
    if (indexFromList.isValid() && indexFromList.model())
        AppHooks::instance()->setContentModelData(indexFromList, QString::number(newId),
                                                  kalvoroDataModel::LocalRecordingIdRole);
    emit localRecordingPlanned(key, QString::number(newId), true);
    return int(newId);
}

// Plans the broadcast of a list entry. A list entry may lack details, so they are requested first
// and _localRecordingFromBroadcast runs on the answer. The result comes by localRecordingPlanned,
// possibly before this method returns when the details are cached.
void Database::localRecordingFromBroadcast(QModelIndex listIndex)
{
    const QString key = role(listIndex, kalvoroDataModel::IdRole);
    if (key.isEmpty()) {
        emit localRecordingPlanned(key, QStringLiteral("-1"), false);
        return;
    }
    // The list can change while the answer is awaited. A persistent index follows its row and
    // turns invalid when the row is removed; a plain one could point at another entry.
    const QPersistentModelIndex fromList(listIndex);

    // A one-shot reader of the broadcast answer. A lookup that is never answered ends after
    // the store's poll limit; the reader then reports the failure instead of waiting forever.
    auto* reader = new QObject(this);
    // Shared by the answer and the timeout: whichever comes first sets it, and the other then does
    // nothing, even while the reader still awaits its deletion.
    auto done = std::make_shared<bool>(false);
    // Connected before the request at the end of this method, because cached details are emitted
    // during that very call and would otherwise be missed. The signal also carries answers to
    // other requests, so the key is compared.
    QObject::connect(this, &Database::broadcastDetailResp, reader,
                     [this, reader, done, key, fromList](QModelIndex answer) {
                         if (*done || answer.data(kalvoroDataModel::IdRole).toString() != key)
                             return;
                         *done = true;
                         QObject::disconnect(this, nullptr, reader, nullptr);
                         reader->deleteLater();
                         _localRecordingFromBroadcast(answer, QModelIndex(fromList));
                     });
    // A child of the reader, so it goes with it and cannot fire after the answer was handled and
    // the reader deleted.
    auto* giveUp = new QTimer(reader);
    giveUp->setSingleShot(true);
    QObject::connect(giveUp, &QTimer::timeout, reader, [this, reader, done, key] {
        if (*done)
            return;
        *done = true;
        QObject::disconnect(this, nullptr, reader, nullptr);
        reader->deleteLater();
        emit localRecordingPlanned(key, QStringLiteral("-1"), false);
    });
    // The lookup polls every 100 ms. With a limit of 600 it ends after 60 s, and this timer fires
    // after (600 + 20) * 100 = 62000 ms, leaving 2 s for polls that run late.
    giveUp->start((detailPollLimit() + 20) * 100);
    getBroadcastDetails(key);
}

// Stores a downloaded cloud recording as a local one. It tries once at once; only when another
// process holds the store is the work put on disk and handed to retryCloudCopy. It returns
// nothing: failures go to the log.
void Database::saveRecordingAsLokal(QString recording_id, QString filename)
{
    // Without cached details the id is still the Funkwolke id the file was downloaded for,
    // so the local copy is found again.
    const QModelIndex row = getCloudRecordingDetailsFromHash(recording_id);
    auto time = [&row](int r) { return AsciiDate::format(row.data(r).toDateTime(), AsciiDate::storedFormat()); };
    // Everything the row needs is copied here, so that a later attempt, even after a restart, does
    // not depend on the cached details. An invalid row gives empty texts and a groupId of 0.
    const QVariantMap columns{
        {QStringLiteral("recording_id"), row.isValid() ? role(row, kalvoroDataModel::IdRole) : recording_id},
        {QStringLiteral("status"), role(row, kalvoroDataModel::RecordingStatusRole)},
        {QStringLiteral("channelId"), role(row, kalvoroDataModel::StationIdRole)},
        {QStringLiteral("channelName"), role(row, kalvoroDataModel::StationNameRole)},
        {QStringLiteral("startTime"), time(kalvoroDataModel::StartTimeRole)},
        {QStringLiteral("endTime"), time(kalvoroDataModel::EndTimeRole)},
        {QStringLiteral("preTime"), role(row, kalvoroDataModel::PreTimeRole)},
        {QStringLiteral("postTime"), role(row, kalvoroDataModel::PostTimeRole)},
        {QStringLiteral("title"), role(row, kalvoroDataModel::NameRole)},
        {QStringLiteral("description"), role(row, kalvoroDataModel::DescriptionRole)},
        {QStringLiteral("format"), role(row, kalvoroDataModel::FormatRole)},
        {QStringLiteral("groupId"), row.data(kalvoroDataModel::GroupIdRole).toInt()},
        {QStringLiteral("broadcast_id"), role(row, kalvoroDataModel::BroadcastIdRole)},
        {QStringLiteral("bild"), role(row, kalvoroDataModel::ImageRole)},
        {QStringLiteral("bild_quelle"), role(row, kalvoroDataModel::ImageSourceRole)},
        {QStringLiteral("bild_fotograf"), role(row, kalvoroDataModel::PhotographerRole)},
        {QStringLiteral("genreText"), role(row, kalvoroDataModel::GenreRole)},
        {QStringLiteral("genreIds"), role(row, kalvoroDataModel::GenreIdsRole)},
        {QStringLiteral("currentPart"), role(row, kalvoroDataModel::CurrentPartRole)},
        {QStringLiteral("numberOfParts"), role(row, kalvoroDataModel::NumberOfPartsRole)},
    };
    {
        // The inner block ends this transaction before the waiting work is written and a retry
        // opens its own.
        DbTransaction tx;
        if (storeCloudCopy(tx, columns, filename) == StoreRetry::Attempt::Over)
            return;
    }
    // The file is there: its row follows once the other process lets go of the store, kept on
    // disk until then, so that a quit meanwhile does not leave the file without it.
    PlayerDaemonBase::AddToLog(QStringLiteral("Aufnahme ") + recording_id
                               + QStringLiteral(" wartet auf die Datenbank: ") + filename);
    // Written before the retry is queued; the returned key lets the retry strike the entry when it
    // is over.
    const QString key =
        WaitingStoreWork::append(kCloudCopy, {{QStringLiteral("file"), filename},
                                              {QStringLiteral("columns"), QJsonObject::fromVariantMap(columns)}});
    retryCloudCopy(columns, filename, key);
}

// Queues the copy for repeated attempts; the entry on disk must exist already under key. The retry
// object is made on first use and belongs to the store.
void Database::retryCloudCopy(const QVariantMap& columns, const QString& filename, const QString& key)
{
    if (!m_storeRetry)
        m_storeRetry = new StoreRetry(this);
    // The values are captured by copy, since an attempt may run long after the caller has
    // returned. Each attempt opens its own transaction.
    m_storeRetry->add([this, columns, filename, key] {
        DbTransaction tx(StoreRetry::LockWaitMs);
        const StoreRetry::Attempt attempt = storeCloudCopy(tx, columns, filename);
        // Struck only after storeCloudCopy has returned, thus after the commit. A quit between the
        // two leaves the entry, and the next start finds the file already named and adds no second
        // row. With Again the entry stays.
        if (attempt == StoreRetry::Attempt::Over)
            WaitingStoreWork::strike(key);
        return attempt;
    });
}

// Takes up the copies an earlier run left on disk. Each entry is checked again, as files and
// folders may have changed since, and is then queued, kept for later or dropped.
void Database::resumeCloudCopies()
{
    for (const WaitingStoreWork::Entry& entry : WaitingStoreWork::pending(kCloudCopy)) {
        const QString file = entry.data.value(QStringLiteral("file")).toString();
        QVariantMap columns = entry.data.value(QStringLiteral("columns")).toObject().toVariantMap();
        // Without its cloud id the copy could not be found again by isRecordingDownloaded.
        if (columns.value(QStringLiteral("recording_id")).toString().isEmpty()) {
            WaitingStoreWork::drop(kCloudCopy, entry,
                                   QStringLiteral("ohne Aufnahme: ") + WaitingStoreWork::shown(file));
            continue;
        }
        // Only a file the download made: the row's delete removes it. One the user deleted
        // meanwhile has nothing to name.
        QString why;
        // The break leaves only the switch and goes on to the retry below; each continue skips to
        // the next entry.
        switch (CloudRecordingName::check(file, RecordingFolders::writerFolders(), &why)) {
        case CloudRecordingName::Verdict::Take:
            break;
        // The entry is neither queued nor dropped, so it stays on disk and is checked again at the
        // next resume.
        case CloudRecordingName::Verdict::Later:
            PlayerDaemonBase::AddToLog(QStringLiteral("Wartende Aufnahme bleibt (%1): %2").arg(why, file));
            continue;
        case CloudRecordingName::Verdict::Refuse:
            WaitingStoreWork::drop(kCloudCopy, entry,
                                   QStringLiteral("Datei %1: %2").arg(WaitingStoreWork::shown(file), why));
            continue;
        }
        // JSON has numbers only: the group stays the integer it was.
        columns[QStringLiteral("groupId")] = columns.value(QStringLiteral("groupId")).toInt();
        retryCloudCopy(columns, file, entry.key);
    }
}

// Makes one attempt within the caller's transaction and commits it here. Again is returned only
// when the store is locked by another; Over covers stored, already there and failed, so a caller
// must not read it as success. Failures are logged before Over is returned.
StoreRetry::Attempt Database::storeCloudCopy(DbTransaction& tx, const QVariantMap& columns, const QString& filename)
{
    const QString recording_id = columns.value(QStringLiteral("recording_id")).toString();
    auto notStored = [&] {
        PlayerDaemonBase::AddToLog(QStringLiteral("Aufnahme ") + recording_id + QStringLiteral(" nicht gespeichert: ")
                                   + filename);
    };
    if (!tx.active()) {
        // Busy is not logged here, since the attempt will be repeated; a transaction that could
        // not start for another reason would not be helped by waiting.
        if (tx.busy())
            return StoreRetry::Attempt::Again;
        notStored();
        return StoreRetry::Attempt::Over;
    }
    // Taken up again after a start while the first run still tried, or stored meanwhile: a file
    // gets one row.
    {
        QSqlQuery named;
        // The filename decides, not the recording id: the check and the insert share one
        // transaction, so two runs cannot both find the name free.
        named.prepare(QStringLiteral("select 1 from localRecording_files where filename=:filename"));
        named.bindValue(QStringLiteral(":filename"), filename);
        if (!SqlExec::run(named)) {
            notStored();
            return StoreRetry::Attempt::Over;
        }
        if (named.next())
            return StoreRetry::Attempt::Over;
    }
    const QString logoUrl = columns.value(QStringLiteral("bild")).toString();
    const QImage logo =
        logoUrl.isEmpty() ? LogoBytes::cached(QString()) : ImageManager::instance()->getImage(logoUrl, QModelIndex());

    qint64 newId = insertLocalRecording(columns);
    if (newId > 0) {
        QSqlQuery file;
        // A cloud copy is a single file, hence index 1. This row is what playback and deletion
        // later find the file by.
        file.prepare(QStringLiteral(
            "insert into localRecording_files (localRecordingId,filename,index_nr) values(:id,:filename,1)"));
        file.bindValue(QStringLiteral(":id"), newId);
        file.bindValue(QStringLiteral(":filename"), filename);
        SqlExec::run(file);
        storeLogo(newId, logo);
    }
    if (!tx.commit())
        newId = 0;
    // Armed after the commit, when the logo row can be updated by its id; a cleared id means the
    // commit or the insert failed.
    if (newId > 0)
        armLogoRewrite(this, int(newId), logoUrl);
    else
        notStored();
    return StoreRetry::Attempt::Over;
}

// Cancels by moving the end to the present moment; the row, its status and its files stay as they
// are. Removing them is the work of deleteLocalRecording.
void Database::cancleLocalRecording(QModelIndex index)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("update localRecordings set endTime = :endTime where id=:id"));
    q.bindValue(QStringLiteral(":endTime"), AsciiDate::format(Clock::now(), AsciiDate::storedFormat()));
    q.bindValue(QStringLiteral(":id"), role(index, kalvoroDataModel::IdRole));
    SqlExec::run(q);
}

// Deletes the recording's rows and then its files. True means that the rows are gone, even if a
// file could not be removed; false means that no row was deleted and no file touched.
bool Database::deleteLocalRecording(QModelIndex index)
{
    const qint64 id = rowId(index);
    // An id role that is no number gives 0, and no statement is run for it.
    if (id == 0)
        return false;
    QStringList files;
    {
        DbTransaction tx;
        if (!tx.active())
            return false;
        auto run = [id](const char* sql) {
            QSqlQuery q;
            q.prepare(QLatin1String(sql));
            q.bindValue(QStringLiteral(":id"), id);
            return SqlExec::run(q);
        };
        QSqlQuery names;
        names.prepare(QStringLiteral("select filename from localRecording_files where localRecordingId = :id"));
        names.bindValue(QStringLiteral(":id"), id);
        if (!SqlExec::run(names))
            return false;
        // The names are collected before the deletes below take them away; they are needed after
        // the commit.
        while (names.next())
            files << names.value(0).toString();
        names.finish();
        // All rows or none: a file goes only once no row names it any more.
        if (!run("delete from localRecordings where id = :id")
            || !run("delete from localRecordingLogos where localRecordingId = :id")
            || !run("delete from localRecording_regularLocalRecordings where localRecordingId = :id")
            || !run("delete from localRecording_files where localRecordingId = :id") || !tx.commit())
            return false;
    }
    // A file that cannot be removed is skipped.
    for (const QString& file : qAsConst(files))
        RegularFile::remove(file);
    // Cleared before the signal, so that listeners who look the recording up again do not get the
    // deleted one from the cache.
    clearLocalRecordingHash();
    emit localRecordingChanged();
    return true;
}

// Replaces a logo row that already exists; an update does not add one. The image comes from the
// cache under its url, while the tile's cached copy is dropped under the recording's id, for
// instance "42".
void Database::updateLogo(int _id, QString logo_string)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("update localRecordingLogos set logo = ? where localRecordingId=?"));
    q.addBindValue(LogoBytes::png(LogoBytes::cached(logo_string)));
    q.addBindValue(_id);
    // The recording's tiles read the stored logo through the image cache, which still holds the old one.
    if (SqlExec::run(q))
        ImageManager::instance()->forget(QString::number(_id));
}
