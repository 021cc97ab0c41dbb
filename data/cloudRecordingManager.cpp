/*
 * Takes a recording from a request for its details to a file on disk. startDownload marks the id
 * and asks the store; the store's reply comes back to onRecordingDownloadResp, which builds the
 * file name and hands the URL to a worker on a download thread. The worker's signals then update
 * progressTable and end in done. That table is the shared state: its entry decides whether a start
 * or a reply is acted on, and it is removed before done goes out.
 */
#include "data/cloudRecordingManager.h"

#include "base/AsciiDate.h"
#include "base/PlayerDaemonBase.h"
#include "data/CanonicalName.h"
#include "data/CloudRecordingName.h"
#include "data/Database.h"
#include "data/DownloadThreads.h"
#include "data/cloudrecordingWorker.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

cloudRecordingManager* gManager = nullptr;

namespace {
QPointer<DownloadStore> g_storeOverride;
// Kept apart from the pointer, which turns null when the set store is destroyed: store() then
// returns null instead of falling back to the Database.
bool g_storeOverridden = false;

using Role = kalvoroDataModel::dataRole;
}

cloudRecordingManager::cloudRecordingManager(QObject* parent)
    : QObject(parent)
{ }

cloudRecordingManager* cloudRecordingManager::instance()
{
    if (!gManager) {
        gManager = new cloudRecordingManager();
        // Connected once, to the store in force at the first call. A store set later is asked for
        // details, but its replies are not connected here, so setStore has to come before the
        // first instance().
        if (DownloadStore* db = store())
            connect(db, &DownloadStore::cloudrecordingsDetailResp, gManager,
                    &cloudRecordingManager::onRecordingDownloadResp);
    }
    return gManager;
}

DownloadStore* cloudRecordingManager::store()
{
    if (g_storeOverridden)
        return g_storeOverride.data();
    return Database::instance();
}

void cloudRecordingManager::setStore(DownloadStore* store)
{
    g_storeOverride = store;
    g_storeOverridden = store != nullptr;
}

QString cloudRecordingManager::makeCanonicalFileName(QString name)
{
    return CanonicalName::make(name);
}

QString cloudRecordingManager::folderWithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString cloudRecordingManager::safeExtension(const QString& url)
{
    // Still encoded, so an escaped "/" or "." cannot make a path or a second extension.
    const QString name = QUrl(url, QUrl::TolerantMode).fileName(QUrl::FullyEncoded);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // "a.tar.gz" gives ".gz". An encoded character leaves a "%" in the extension, which the
        // pattern rejects, so the result is ".mp3".
        const QString ext = name.mid(dot + 1);
        static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
        if (allowed.match(ext).hasMatch())
            return QLatin1Char('.') + ext;
    }
    return QStringLiteral(".mp3");
}

int cloudRecordingManager::getProgress(QString id)
{
    return progressTable.value(id, NoDownload);
}

void cloudRecordingManager::startDownload(QString id)
{
    // An entry of either kind, waiting or running, blocks a second start, so one id has one
    // download at a time.
    if (getProgress(id) != NoDownload)
        return;
    // Entered before the store is asked, so that a reply arriving during the call already finds
    // the id waiting.
    progressTable.insert(id, DetailsRequested);
    DownloadStore* db = store();
    const bool asked = db && db->requestCloudRecordingDetails(id);
    emit updateProgress(id);
    if (!asked) {
        PlayerDaemonBase::AddToLog(QStringLiteral("recording details not available for download of ") + id);
        abandon(id);
    }
}

void cloudRecordingManager::onRecordingDownloadResp(QModelIndex index)
{
    const QString id = index.data(Role::IdRole).toString();
    // Replies for ids that are not waiting are ignored. A repeated reply finds 0 or more in the
    // table and starts no second worker.
    if (id.isEmpty() || getProgress(id) != DetailsRequested)
        return;
    const QString url = index.data(Role::LinkRole).toString();
    const QString title = index.data(Role::NameRole).toString();
    const QString date = AsciiDate::format(index.data(Role::StartTimeRole).toDateTime(), QStringLiteral("yyyy-MM-dd"));
    const int part = index.data(Role::CurrentPartRole).toInt();
    const int parts = index.data(Role::NumberOfPartsRole).toInt();

    // Format 0 gives "2024-05-01 - Title", other formats "Title - 2024-05-01"; part 2 of 3 then
    // adds " Teil 2 von 3".
    QString name = settingsBase::getRecordingFileNameFormat() == 0 ? date + QStringLiteral(" - ") + title
                                                                   : title + QStringLiteral(" - ") + date;
    if (parts > 1)
        name += QStringLiteral(" Teil ") + QString::number(part) + QStringLiteral(" von ") + QString::number(parts);

    startWorker(new cloudrecordingWorker(), id, url,
                CloudRecordingName::pattern(settingsBase::getRecordingFolder(), name));
}

void cloudRecordingManager::startWorker(cloudrecordingWorker* worker, const QString& key, const QString& url,
                                        const QString& pattern)
{
    // The fields are filled before the worker is placed on its thread, and the signals are
    // connected before its start is scheduled, so no result can be missed.
    worker->url = url;
    worker->fileName = pattern;
    worker->id = key;
    worker->store = store();
    DownloadThreads::place(worker);
    connect(worker, &QObject::destroyed, this, &cloudRecordingManager::onWorkerFinished);
    connect(worker, &cloudrecordingWorker::ready, this, &cloudRecordingManager::onWorkerReady);
    connect(worker, &cloudrecordingWorker::progress, this, &cloudRecordingManager::onWorkerProgress);
    // Moving from -5 to 0 marks the download as running.
    progressTable.insert(key, 0);
    // With the worker as context object, the slot runs on the worker's thread, and the call is
    // dropped if the worker is gone by then.
    QTimer::singleShot(100, worker, &cloudrecordingWorker::startDownload);
}

void cloudRecordingManager::abandon(const QString& key)
{
    // The entry goes at once while done follows from the event loop, so the id can be started
    // again in between.
    progressTable.remove(key);
    // Queued like a worker's result, so a caller that connects after starting still hears it.
    QMetaObject::invokeMethod(
        this, [this, key] { emit done(key, false); }, Qt::QueuedConnection);
}

void cloudRecordingManager::onWorkerFinished() { }

void cloudRecordingManager::onWorkerProgress(QString recordingId, int progress)
{
    // Signals of one worker arrive in the order sent, so a late percentage cannot bring back an
    // entry that onWorkerReady removed.
    progressTable.insert(recordingId, progress);
    emit updateProgress(recordingId);
}

void cloudRecordingManager::onWorkerReady(QString recordingId, QString status)
{
    // Removed first, so a slot connected to done sees no download and may start the same id again.
    progressTable.remove(recordingId);
    emit done(recordingId, status == QLatin1String("ok"));
}
