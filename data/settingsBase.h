#pragma once
#include <QDateTime>
#include <QString>

// The typed accessors over the settings table, widget-free. The settings dialog
// derives from this, so settings::getX() works as written in window code; core code
// calls settingsBase::getX(). Effects on the open dialog (themeChanged, plusChanged)
// go through AppHooks.
class settingsBase
{
public:
    // General.
    static int getVolume();
    static bool setVolume(int volume);
    static QString getClientId();
    static bool setClientId(QString id);
    static bool getPlayerAutostart();
    static bool setPlayerAutostart(bool on);
    static bool getUpdateInfo();
    static bool setUpdateInfo(bool on);
    static QDateTime getLastSplashTime();
    static bool setLastSplashTime(QDateTime time);
    static int getZoomFactor();
    static void setZoomFactor(int zoom);
    // Stores val when no later zoom came in; the keyboard zoom calls it right after setZoomFactor.
    // A busy store refuses it after a short wait (ZoomLockWaitMs), and the zoom goes back.
    static bool delayedZoomFaktorChanged(int val);
    static bool getMinimizeToTray();
    static bool setMinimizeToTray(bool on);
    static QString getTheme();
    static bool setTheme(QString theme);
    static bool getAutoPlayOnStart();
    static bool setAutoPlayOnStart(bool on);
    static bool getUseBigBuffer();
    static bool setUseBigBuffer(bool on);
    static bool getUseHttpStreaming();
    static bool setUseHttpStreaming(bool on);
    static bool isPlus();
    static void SetIsPlus(bool plus);

    // Menu selection: held in memory, written only by saveCurrentMenu().
    static int getMainMenuItem();
    static int getSubMenuItem(int index);
    static void setMainMenuItem(int item);
    static void setSubMenuItem(int index, int item);
    static void saveCurrentMenu();

    // Recording.
    static int getExtendRecordingStart();
    static bool setExtendRecordingStart(int value);
    static int getExtendRecordingEnd();
    static bool setExtendRecordingEnd(int value);
    static int getRecordingAutoCut();
    static bool setRecordingAutoCut(int value);
    static int getRecordingFileNameFormat();
    static bool setRecordingFileNameFormat(int value);
    static QString getRecordingFileFormat();
    static bool setRecordingFileFormat(QString format);
    static int getRecordingQuality();
    static bool setRecordingQuality(int value);
    static QString getRecordingFolder();
    static bool setRecordingFolder(QString folder);
    static QString getDefaultFolder();
    static QString getLameFolder();
    static bool setLameFolder(QString folder);

    // Podcasts.
    static int getAutodownloadPodcast();
    static bool setAutodownloadPodcast(int mode);
    static QString getPodcastFolder();
    static bool setPodcastFolder(QString folder);

    // Internet (stored only).
    static bool getUseProxy();
    static bool setUseProxy(bool on);
    static QString getProxyServer();
    static bool setProxyServer(QString server);
    static QString getProxyPort();
    static bool setProxyPort(QString port);
    static bool getUseHttpAuth();
    static bool setUseHttpAuth(bool on);
    static QString getHttpAuthUser();
    static bool setHttpAuthUser(QString user);
    static QString getHttpAuthPass();
    static bool setHttpAuthPass(QString pass);

    // Funkwolke account.
    static QString getCloudUser();
    static bool setCloudUser(QString user);
    static QString getCloudPass();
    static bool setCloudPass(QString pass);
    static bool getUseCloud();
    static bool setUseCloud(bool on);
    static bool getRecordToCloud();
    static bool setRecordToCloud(bool on);

    // The delay before a zoom change made with the settings dialog open is stored.
    static constexpr int DelayedZoomMs = 250;
    // How long the zoom's save waits for the other process's lock.
    static constexpr int ZoomLockWaitMs = 100;
    // Forgets the in-memory values (tests that reopen the store).
    static void resetCaches();
};
