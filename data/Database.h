#pragma once
#include "data/DetailModel.h"
#include "data/DownloadStore.h"
#include "data/StoreRetry.h"
#include "data/broadcastsDataModel.h"
#include "data/cloudrecordingsDataModel.h"
#include "data/eqSetting.h"
#include "data/externUrlDataModel.h"
#include "data/localrecordingsDataModel.h"
#include "data/podcastDataModel.h"
#include "data/podcastMyDataModel.h"
#include "data/regularType.h"
#include "data/stationsDataModel.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class DbTransaction;
class QImage;
class QSqlQuery;
struct LocalRecordingColumns;

#include <memory>

// The store: one per process, owning the default SQLite connection over the data folder's
// database file, which the window and the recorder share. Its members are spread over
// several files named Database<Topic>.cpp; add new topics the same way.
class Database : public DownloadStore
{
    Q_OBJECT
public:
    // Creates the store on first use (opens the file, creates the tables); never null.
    static Database* instance();
    // Closes the connection and deletes the store (process end, tests reopening the file).
    static void destroyInstance();
    // Whether the file is open (false after an open failure: every statement then fails).
    static bool isOpen();
    // The file the store opens.
    static QString databaseFilePath();
    // How long a statement waits for the other process's lock (5000 ms); set before the store
    // opens. Tests shorten it.
    static int busyTimeoutMs();
    static void setBusyTimeoutMs(int ms);
    // For the recorder, set before the store opens: the setup of the file (tables, default rows,
    // the passwords moved out of the settings) waits at most ms for the other process's write
    // lock instead of the busy timeout, and what it could not do is done by a later
    // finishOpening(). Negative (the default): the busy timeout, once.
    static void setSetupWaitMs(int ms);
    // The setup's wait, bounded by the busy timeout; -1 when unset.
    static int setupWaitMs();
    // Open and set up.
    static bool isReady();
    // Opens the file when it is not open (a data folder that could not be written before) and
    // finishes its setup; true once both are done. A failure is logged only when it differs from
    // the last one.
    bool finishOpening();

    ~Database() override;

    // Settings table (sys_val). The password keys go to the keyring, never into the table.
    static bool SetDBSettings(const QString& key, const QString& value);
    static QString GetDBSettings(const QString& key);
    static bool SetDBSettingsBool(const QString& key, bool value);

    // False when the other process's lock outlasted the setup's wait: nothing was made then.
    bool createTables();
    void alterTables();
    void EQSettingsChanged();

    // Equalizer presets.
    QList<eqSetting*> getEqSettings();
    eqSetting* getEqSetting();
    void setEqSetting(eqSetting* preset);
    void removeEqSetting(eqSetting* preset);

    // Usage records.
    void addUsageTracking(QString streamId, QString von, QString bis, QString url, int durationConnect);
    void addPodcastTracking(QString podcastId);

    // Recording status codes (kalvoroDataModel::recordingStatus values).
    static QString getRecordingStatusText(int status);
    static QString getRecordingDoneStatusString();
    static QString getRecordingActiveStatusString();
    static bool isRecordingDone(int status);

    // ---- Detail lookups (DatabaseLookups.cpp, DatabaseLocalDetails.cpp)
    // An id resolves to a row of one of the store's detail models; readers connect the kind's
    // signal first, since a cached id is answered during the call. Rows are only ever
    // appended, so an index handed out stays valid for the life of the store.
    Q_INVOKABLE static void getStationDetails(QString id);
    Q_INVOKABLE static void getBroadcastDetails(QString id);
    Q_INVOKABLE static void getPodcastDetails(QString id);
    Q_INVOKABLE static void getCloudrecordingsDetails(QString id);
    Q_INVOKABLE static void getLocalrecordingsDetails(QString id);
    static void getLocalrecordingsDetails(QStringList ids);
    Q_INVOKABLE void _getStationDetails(QString id);
    Q_INVOKABLE void _getBroadcastDetails(QString id);
    Q_INVOKABLE void _getPodcastDetails(QString id);
    Q_INVOKABLE void _getCloudrecordingsDetails(QString id);
    Q_INVOKABLE void _getLocalrecordingsDetails(QString id);
    void _getLocalrecordingsDetails(QStringList ids);
    // Read from the file and answered during the call; cached for 9 s.
    Q_INVOKABLE QModelIndex getLocalPodcastDetails(QString id);
    // A stored podcast with a part of its episodes (newest first, from first on, at most count;
    // count -1 for all), read from the file without the cache. Empty when not subscribed.
    static QJsonObject localPodcastJson(const QString& id, int first = 0, int count = -1);
    Q_INVOKABLE QModelIndex getPodcastDetailsFromHash(QString id);
    Q_INVOKABLE QModelIndex getLocalRecordingDetailsFromHash(QString id);
    // The cached Funkwolke recording row without asking the portal; invalid when not cached.
    Q_INVOKABLE QModelIndex getCloudRecordingDetailsFromHash(QString id);
    // The download managers' view of the lookups above (DownloadStore).
    bool requestCloudRecordingDetails(const QString& id) override;
    QModelIndex portalPodcastDetails(const QString& id) override { return getPodcastDetailsFromHash(id); }
    QModelIndex subscribedPodcastDetails(const QString& id) override { return getLocalPodcastDetails(id); }
    QModelIndex getIndexFromExternUrl(QString name, QString url);
    // Appends a broadcast object of the portal (its "localRecordingId" added when a local
    // recording of it exists) to the broadcast detail model and caches it under its key.
    QModelIndex addBroadcastDetail(QJsonObject broadcast);

    // Cache removal; the rows stay in their models.
    Q_INVOKABLE void removeStationFromHash(QString id);
    Q_INVOKABLE void removeBroadcastFromHash(QString id);
    Q_INVOKABLE void removeCloudRecordingFromHash(QString id);
    Q_INVOKABLE void removeLocalPodcastFromHash(QString id);
    Q_INVOKABLE void removeLocalRecordingFromHash(QString id); // then emits localRecordingChanged
    // Forgets every cached local recording, so the next lookup reads the table again.
    void clearLocalRecordingHash();
    // Forget every cached podcast detail, of the portal and of the subscribed podcasts, so the
    // next lookups ask again (DatabasePodcastCaches.cpp).
    void clearPodcastHash();
    void clearLocalPodcastHash();

    static void localPodcastQueryToJson(QSqlQuery* query, QJsonObject* json);
    static void localPodcastFolgenQueryToJson(QSqlQuery* query, QJsonObject* json);

    // Polls of a lookup end after this many 100 ms steps without an answer; tests shorten it.
    static int detailPollLimit();
    static void setDetailPollLimit(int polls);
    // Lookups whose next poll is scheduled (0 once every waiting call has its answer or gave up).
    int waitingLookups() const { return m_waitingPolls; }
    // Whether the favourite ids are being fetched (updateFavoriteIdsList until its reply is handled).
    bool favoriteIdsPending() const { return favoriteIdsRequestRunning; }
    // Timer lookups (findBroadcast, and the station name a stored bare slot waits for) not yet handled.
    int pendingBroadcastLookups() const { return m_broadcastLookups; }

    // ---- Local recording rows (DatabaseLocalRecordingRows.cpp)
    static void localRecordingQueryToJson(QSqlQuery* query, QJsonObject* json);
    // The local recording of a broadcast key (id###yyyyMMddhhmmss), or "-1".
    QString getLocalRecordingIdByBroadcastId(QString broadcastKey);
    QStringList getRecordingFilesFromRecording(QString localRecordingId);
    // Whether the bar plays a local recording: recorded (2) and ended early (3) always; any other
    // end (the recorder's quit, a lost connection, an error) as long as a file of it is on disk.
    bool localRecordingPlays(const QString& localRecordingId, int status);
    // How many file rows a recording has; lastIndex gets the highest index_nr (0 without rows).
    int recordingFileCount(const QString& localRecordingId, int* lastIndex);
    // Writes a localRecordings row and its logo (as PNG) in one transaction: the new row's id,
    // or 0 when nothing was stored (then neither row exists).
    static qint64 addLocalRecordingRow(const LocalRecordingColumns& row, const QImage& logo);

    // ---- Own stations (DatabaseUserStations.cpp): row id n is station id -n.
    // False when the row was not stored.
    bool addUserStation(QString name, QString homepage, QString streamUrl, QString genreText, int genreId);
    void removeUserStation(QModelIndex index);
    // The stream address of own station row rowId (empty when there is no such row).
    QString userStationStreamUrl(qint64 rowId);
    // Fills json from a row of rdb_user_stations and caches it as a station detail.
    void userStationQueryToJson(QSqlQuery* query, QJsonObject* json);

    // ---- Favourites (DatabaseFavorites.cpp)
    bool isFavoriteChannel(int stationId);
    void updateFavoriteIdsList();
    void onFavChanged(bool added, QModelIndex index);
    // Writes the value into the row when it belongs to one of the store's detail models.
    void setModelData(QModelIndex index, QVariant value, int role);

    // ---- Cloud account (DatabaseCloud.cpp): figures as decimal text, "-1" when offline.
    void GetCloudStatus(QString& quota, QString& used, QString& planned);
    bool IsUserOnline();
    void SetCloudStatus(QString quota, QString used, QString planned);

    // ---- Local recordings (DatabaseLocalRecordings.cpp)
    QStringList getRecordingFilesFromCloudRecording(QString cloudRecordingId);
    bool isRecordingDownloaded(QString cloudRecordingId);
    // Plans the broadcast of a list row once its details are in; localRecordingPlanned tells the outcome.
    void localRecordingFromBroadcast(QModelIndex listIndex);
    void cancleLocalRecording(QModelIndex index);
    // Rows of the four tables, then the files; emits localRecordingChanged once. False when
    // nothing was deleted (no such id, the store busy or failing): the rows keep their files.
    bool deleteLocalRecording(QModelIndex index);

    // ---- Rows that the window, the recorder and the rules all write (DatabaseLocalRecordingWrites.cpp)
    // Inserts one localRecordings row; a column not named in `columns` is NULL. The new id, or 0.
    static qint64 insertLocalRecording(const QVariantMap& columns);
    // Ties a recording to its rule: the link row, and the recording's groupId set to -ruleId.
    static void linkRecordingToRule(qint64 recordingId, qint64 ruleId);

    // ---- Periodic rules (DatabaseRegularRecordings.cpp; the two creators are defined in
    // service/DatabaseRegularRuleCreation.cpp)
    // False when no rule was made (no such recording, or the store refused it).
    bool createRegularRecordingFromLocalRecording(QModelIndex index, QList<int> days, int weeks, regularType type);
    void createRegularRecordingFromLocalBroadcastRecording(QModelIndex index, regularType type);
    void removeRegularRecordingFromLocalRecording(QModelIndex index);
    void cleanupRegularRecording(QVariant ruleId);

    // ---- Subscribed podcasts and episodes (DatabasePodcasts.cpp)
    void addPodcastToLocalPodcasts(QModelIndex index);
    void removePodcastFromLocalPodcasts(QModelIndex index);
    // The episode's row forgets its file, then the file goes. False when the store could not
    // change the row (busy or failing): the row keeps its file. Without a row: nothing, true.
    bool removePodcastFolge(QString podcastId, QString enclosureUrl);
    // False when the marks could not be set.
    bool markPodcastfolgenAsOld(QModelIndex index);
    // Deletes the marked episodes without a file of this podcast only: marks that another
    // podcast's store left behind (cut short by a kill) stay until that podcast is stored again.
    // The number of episodes deleted, -1 when the delete failed.
    int deleteOldPodcastfolgen(const QString& podcastId);
    // Each file goes only with its row; on a busy store everything stays for the next time.
    // lockWaitMs: how long to wait for the other process's lock, quietly (the window's quit);
    // negative: the store's busy wait, and the user is told.
    void cleanupPodcastfolgen(int lockWaitMs = -1);
    void increasePodcastFolgeListenCount(QString enclosureUrl);

    // ---- Broadcast lookup of a timer command (DatabaseBroadcastLookup.cpp)
    void findBroadcast(QString channelId, QString start, QString stop, QString command);

public slots:
    // The new local recording's id, or 0 when none was stored (already planned, or failed).
    int _localRecordingFromBroadcast(QModelIndex index, QModelIndex indexFromList);
    void saveRecordingAsLokal(QString recording_id, QString filename) override;
    // Rows of downloaded Funkwolke recordings that an earlier run left waiting for the store: each
    // whose file is still there and named by no row is stored once the store lets it (the
    // window's start-up check).
    void resumeCloudCopies();
    void updateLogo(int _id, QString logo_string);
    void onDaemonUpdatedLocalRecording();
    void updatePodcastRating(QModelIndex index);
    void updateLocalPodcastLogo(QModelIndex index, int counter = 0);
    void addPodcastFolge(int podcast_id, QString seqTitle, QString seqDescription, QString seqDate, QString file_url,
                         QString file_name, qlonglong file_size) override;
    void onFindBroadcastResp();

signals:
    // Outcome of planning a broadcast: the id of its local recording ("-1" when none could
    // be stored or its details never came) and whether this call created it.
    void localRecordingPlanned(QString broadcastKey, QString localRecordingId, bool created);

public slots:
    void onRecentChannelResp();
    void onRecentBroadcastResp();
    void onPodcastDetailResp();
    void onRecentCloudrecordingResp();
    void onGetFavoriteIdsResp();
    void SyncToCloud(int result);

signals:
    void stationDetailResp(QModelIndex index);
    void broadcastDetailResp(QModelIndex index);
    void podcastDetailResp(QModelIndex index);
    void localrecordingsDetailResp(QModelIndex index);
    void cloudStatusChanged();
    void localPodcastChanged();
    void localRecordingChanged();
    void EQ_SettingsChanged();

private:
    Database();
    bool openFile();
    bool moveSecretsOutOfSettings();
    // Tables and settings clean-up; true once both are done.
    bool setUpFile();
    static eqSetting* eqFromRow(int id, const QString& name, const QString& values, int editAble);

    static Database* s_database_instance;

    // ---- detail lookups, favourites, cloud account
    enum class DetailKind
    {
        Station,
        Broadcast,
        Podcast,
        CloudRecording
    };
    struct ServerCache
    {
        QHash<QString, QModelIndex> cache;
        QStringList pending;
    };
    ServerCache& serverCache(DetailKind kind);
    void emitDetail(DetailKind kind, const QModelIndex& index);
    void requestDetail(DetailKind kind, const QString& id);
    void schedulePoll(DetailKind kind, const QString& id, int polls);
    void pollDetail(DetailKind kind, const QString& id, int polls);
    void storeDetailReply(DetailKind kind, const QString& requestedId, const QModelIndex& index);
    // Reads the own station of that id (0 and below) into the station cache, when it exists.
    void cacheOwnStation(const QString& id);
    // The timer's bare slot, stored at once; a station's name the store does not know yet follows
    // from the portal's details.
    void planTimerSlot(const QStringList& parts, const QString& endText);
    // The new row's id, "" when nothing was stored.
    QString storeTimerSlot(const QStringList& parts, const QString& endText, const QString& stationName);
    // The row of a downloaded Funkwolke recording under tx: Again when the other process held the
    // store (anything else that stored nothing is logged; a file that a row names already is done).
    StoreRetry::Attempt storeCloudCopy(DbTransaction& tx, const QVariantMap& columns, const QString& filename);
    // Tries the row again until the store takes it; then its waiting entry (key) is struck.
    void retryCloudCopy(const QVariantMap& columns, const QString& filename, const QString& key);
    // Sets the slot's station name while it is still empty.
    void fillTimerSlotStation(const QString& id, const QString& stationName);
    QAbstractItemModel* ownDetailModel(const QModelIndex& index);

    ServerCache m_stations;
    ServerCache m_broadcasts;
    ServerCache m_podcasts;
    ServerCache m_cloudRecordings;
    QHash<QString, QModelIndex> m_localPodcastCache;
    // When each cached subscribed podcast was read: only the newest read's timer expires it.
    QHash<QString, quint64> m_localPodcastStamps;
    quint64 m_localPodcastStamp = 0;
    QHash<QString, QModelIndex> m_localRecordingCache;
    int m_waitingPolls = 0;
    int m_broadcastLookups = 0;

    DetailModel<stationsDataModel> m_stationModel;
    DetailModel<broadcastsDataModel> m_broadcastModel;
    DetailModel<externUrlDataModel> m_externUrlModel;
    DetailModel<cloudrecordingsDataModel> m_cloudRecordingModel;
    DetailModel<localrecordingsDataModel> m_localRecordingModel;
    DetailModel<podcastDataModel> m_podcastModel;
    DetailModel<podcastMyDataModel> m_localPodcastModel;

    bool favoriteIdsRequestRunning = false;
    // Work the store refused for the other process's lock, tried again (made on first use).
    StoreRetry* m_storeRetry = nullptr;
    // The setup's steps done so far; the last open failure logged.
    bool m_tablesMade = false;
    bool m_secretsMoved = false;
    bool m_secretsLoaded = false;
    QString m_openError;
    QList<int> favoriteChannelIds;

    QString m_cloudQuota;
    QString m_cloudUsed;
    QString m_cloudPlanned;
    bool m_cloudStatusLoaded = false;

    eqSetting* m_currentEq = nullptr;   // the preset in use; the caller's record or m_ownEq
    std::unique_ptr<eqSetting> m_ownEq; // the record getEqSetting made itself
    QSqlDatabase m_db;
};
