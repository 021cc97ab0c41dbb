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
    static void setVolume(int volume);
    static QString getClientId();
    static void setClientId(QString id);
    static bool getPlayerAutostart();
    static void setPlayerAutostart(bool on);
    static bool getUpdateInfo();
    static void setUpdateInfo(bool on);
    static QDateTime getLastSplashTime();
    static void setLastSplashTime(QDateTime time);
    static int getZoomFactor();
    static void setZoomFactor(int zoom);
    // Stores val when no later zoom came in; the keyboard zoom calls it right after setZoomFactor.
    static void delayedZoomFaktorChanged(int val);
    static bool getMinimizeToTray();
    static void setMinimizeToTray(bool on);
    static QString getTheme();
    static void setTheme(QString theme);
    static bool getAutoPlayOnStart();
    static void setAutoPlayOnStart(bool on);
    static bool getUseBigBuffer();
    static void setUseBigBuffer(bool on);
    static bool getUseHttpStreaming();
    static void setUseHttpStreaming(bool on);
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
    static void setExtendRecordingStart(int value);
    static int getExtendRecordingEnd();
    static void setExtendRecordingEnd(int value);
    static int getRecordingAutoCut();
    static void setRecordingAutoCut(int value);
    static int getRecordingFileNameFormat();
    static void setRecordingFileNameFormat(int value);
    static QString getRecordingFileFormat();
    static void setRecordingFileFormat(QString format);
    static int getRecordingQuality();
    static void setRecordingQuality(int value);
    static QString getRecordingFolder();
    static void setRecordingFolder(QString folder);
    static QString getDefaultFolder();
    static QString getLameFolder();
    static void setLameFolder(QString folder);

    // Podcasts.
    static int getAutodownloadPodcast();
    static void setAutodownloadPodcast(int mode);
    static QString getPodcastFolder();
    static void setPodcastFolder(QString folder);

    // Internet (stored only).
    static bool getUseProxy();
    static void setUseProxy(bool on);
    static QString getProxyServer();
    static void setProxyServer(QString server);
    static QString getProxyPort();
    static void setProxyPort(QString port);
    static bool getUseHttpAuth();
    static void setUseHttpAuth(bool on);
    static QString getHttpAuthUser();
    static void setHttpAuthUser(QString user);
    static QString getHttpAuthPass();
    static void setHttpAuthPass(QString pass);

    // Funkwolke account.
    static QString getCloudUser();
    static void setCloudUser(QString user);
    static QString getCloudPass();
    static void setCloudPass(QString pass);
    static bool getUseCloud();
    static void setUseCloud(bool on);
    static bool getRecordToCloud();
    static void setRecordToCloud(bool on);

    // The delay before a zoom change made with the settings dialog open is stored.
    static constexpr int DelayedZoomMs = 250;
    // Forgets the in-memory values (tests that reopen the store).
    static void resetCaches();
};
