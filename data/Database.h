#pragma once
#include "data/eqSetting.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <memory>

// The store: one per process, owning the default SQLite connection over the data folder's
// database file, which the window and the recorder share. Its members are spread over
// several files named Database<Topic>.cpp; add new topics the same way.
class Database : public QObject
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

    ~Database() override;

    // Settings table (sys_val). The password keys go to the keyring, never into the table.
    static bool SetDBSettings(const QString& key, const QString& value);
    static QString GetDBSettings(const QString& key);
    static bool SetDBSettingsBool(const QString& key, bool value);

    void createTables();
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

signals:
    void stationDetailResp(QModelIndex index);
    void broadcastDetailResp(QModelIndex index);
    void podcastDetailResp(QModelIndex index);
    void cloudrecordingsDetailResp(QModelIndex index);
    void localrecordingsDetailResp(QModelIndex index);
    void cloudStatusChanged();
    void localPodcastChanged();
    void localRecordingChanged();
    void EQ_SettingsChanged();

private:
    Database();
    bool openFile();
    void moveSecretsOutOfSettings();
    static eqSetting* eqFromRow(int id, const QString& name, const QString& values, int editAble);

    static Database* s_database_instance;

    eqSetting* m_currentEq = nullptr;              // the preset in use; the caller's record or m_ownEq
    std::unique_ptr<eqSetting> m_ownEq;            // the record getEqSetting made itself
    QSqlDatabase m_db;
};
