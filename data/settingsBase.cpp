#include "data/settingsBase.h"

#include "base/AppHooks.h"
#include "base/AsciiDate.h"
#include "base/Globals.h"
#include "base/Places.h"
#include "base/PlayerMainBase.h"
#include "data/Database.h"
#include "data/DbTransaction.h"
#include "data/QueuedSetting.h"
#include "data/RecordingFolders.h"
#include "data/StoreBusy.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace {
int g_volume = -1;
int g_zoom_factor = 0;
QString g_theme;        // null: not read yet
QString g_useBigBuffer; // null: not read yet
QString g_currentMainMenu = QStringLiteral("");
QString g_currentSubMenu[5];
const int kSubMenuDefaults[5] = {39, 40, 13, 17, 41};

QString get(const QString& key)
{
    Database::instance();
    // What waits for the store is what was set last.
    QString waiting;
    if (QueuedSetting::waiting(key, &waiting))
        return waiting;
    return Database::GetDBSettings(key);
}

// False when the store did not take the value (the other process held it, or a write failed).
bool set(const QString& key, const QString& value)
{
    Database::instance();
    // Behind a write of the key that waits, so that the last one set is the one stored.
    QString waiting;
    if (QueuedSetting::waiting(key, &waiting))
        return QueuedSetting::write(key, value);
    return Database::SetDBSettings(key, value);
}

bool setNumber(const QString& key, int value)
{
    return set(key, QString::number(value));
}

bool setFlag(const QString& key, bool value)
{
    return set(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// For a control the user moves (a text field, the volume): never waits for the store's lock;
// false while the value waits for it.
bool setQueued(const QString& key, const QString& value)
{
    Database::instance();
    return QueuedSetting::write(key, value);
}

// A flag that is true unless set to something other than "1".
bool flagTrueUnlessSet(const QString& key)
{
    const QString v = get(key);
    return v.isEmpty() || v == QLatin1String("1");
}

bool flag(const QString& key)
{
    return get(key) == QLatin1String("1");
}

int numberOr(const QString& key, int whenUnset)
{
    const QString v = get(key);
    return v.isEmpty() ? whenUnset : v.toInt();
}

// The documents folder's sub-folder, created with every missing parent (a fresh account may
// have no Documents folder yet).
QString defaultFolder(const QString& name)
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QDir::cleanPath(docs) + QDir::separator() + name;
    Places::ensureFolder(path);
    return path;
}

// The recordings' default, as everyone who looks for recording files reads it.
QString defaultRecordingFolder()
{
    const QString path = RecordingFolders::defaultFolder();
    Places::ensureFolder(path);
    return path;
}

}

int settingsBase::getVolume()
{
    if (g_volume == -1)
        g_volume = numberOr(QStringLiteral("volume"), 60);
    return g_volume;
}

bool settingsBase::setVolume(int volume)
{
    // Heard at once; a slider step never waits for the other process's lock.
    g_volume = volume;
    return setQueued(QStringLiteral("volume"), QString::number(volume));
}

QString settingsBase::getClientId()
{
    return get(QStringLiteral("gn_clientId"));
}
bool settingsBase::setClientId(QString id)
{
    return set(QStringLiteral("gn_clientId"), id);
}

bool settingsBase::getPlayerAutostart()
{
    return flagTrueUnlessSet(QStringLiteral("gn_playerAutostart"));
}
bool settingsBase::setPlayerAutostart(bool on)
{
    return setFlag(QStringLiteral("gn_playerAutostart"), on);
}

bool settingsBase::getUpdateInfo()
{
    return flagTrueUnlessSet(QStringLiteral("gn_getUpdateInfo"));
}
bool settingsBase::setUpdateInfo(bool on)
{
    return setFlag(QStringLiteral("gn_getUpdateInfo"), on);
}

QDateTime settingsBase::getLastSplashTime()
{
    return QDateTime::fromString(get(QStringLiteral("lastSplashTime")), Qt::TextDate);
}

bool settingsBase::setLastSplashTime(QDateTime time)
{
    // Qt::TextDate's form with English names: Qt 5 would write the system's day and month names,
    // which it reads back under no other language.
    return set(QStringLiteral("lastSplashTime"), AsciiDate::format(time, QStringLiteral("ddd MMM d hh:mm:ss yyyy")));
}

int settingsBase::getZoomFactor()
{
    if (g_zoom_factor == 0) {
        g_zoom_factor = get(QStringLiteral("gn_getZoomFactor")).toInt();
        if (g_zoom_factor == 0)
            g_zoom_factor = 100;
    }
    return g_zoom_factor;
}

// PlayerMainBase's screen scale lives here, beside the zoom it reads: the base sits below the store.
int PlayerMainBase::scaleToSystem(int v)
{
    double dpi = kStandardDpi;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInch();
    }
    return scaleToSystem(v, dpi, settingsBase::getZoomFactor());
}

void settingsBase::setZoomFactor(int zoom)
{
    g_zoom_factor = zoom;
    if (!AppHooks::instance()->settingsDialogOpen())
        return;
    // Bound to the open dialog: the timer dies with it and never reaches a later one.
    QObject* context = AppHooks::instance()->settingsDialogContext();
    if (!context)
        return;
    QTimer::singleShot(DelayedZoomMs, context, [zoom] {
        if (AppHooks::instance()->settingsDialogOpen())
            delayedZoomFaktorChanged(zoom);
    });
}

bool settingsBase::delayedZoomFaktorChanged(int val)
{
    if (val != g_zoom_factor)
        return true;
    // A short wait for the lock: a busy store refuses the zoom at once, and it goes back to the
    // stored one, on screen too, instead of being shown for the store's busy wait while the
    // window waits with it.
    bool stored = false;
    {
        DbTransaction tx(ZoomLockWaitMs);
        if (tx.active())
            stored = setNumber(QStringLiteral("gn_getZoomFactor"), val) && tx.commit();
        else if (tx.busy())
            StoreBusy::tell();
    }
    if (!stored) {
        g_zoom_factor = 0;
        getZoomFactor();
    }
    if (AppHooks::instance()->settingsDialogOpen())
        AppHooks::instance()->settingsThemeChanged();
    return stored;
}

bool settingsBase::getMinimizeToTray()
{
    return flag(QStringLiteral("gn_getMinimizeToTray"));
}
bool settingsBase::setMinimizeToTray(bool on)
{
    return setFlag(QStringLiteral("gn_getMinimizeToTray"), on);
}

QString settingsBase::getTheme()
{
    if (g_theme.isNull()) {
        const QString v = get(QStringLiteral("gn_getTheme"));
        g_theme = v.isEmpty() ? QStringLiteral("Dark") : v;
    }
    return g_theme;
}

bool settingsBase::setTheme(QString theme)
{
    const bool stored = set(QStringLiteral("gn_getTheme"), theme);
    // A theme the store refused is not shown: the one in use (read from the store when none is
    // yet, as at start-up) stays, its colours set all the same.
    if (stored || g_theme.isNull())
        g_theme = stored ? theme : getTheme();
    if (g_theme.isNull())
        g_theme = QStringLiteral("");
    if (g_theme == QLatin1String("Dark")) {
        schriftSelect = QColor(QStringLiteral("#f5a774"));
        schriftUnselect = QColor(QStringLiteral("#fa7824"));
        background = QColor(QStringLiteral("#bb3d2c54"));
        background_player = QColor(QStringLiteral("#bb332548"));
    } else {
        schriftSelect = QColor(QStringLiteral("#1080f0"));
        schriftUnselect = QColor(QStringLiteral("#8db4dd"));
        background = QColor(QStringLiteral("#bbffffea"));
        background_player = QColor(QStringLiteral("#bbefefdb"));
    }
    fillLogo = QColor(QStringLiteral("#ffffff"));
    if (AppHooks::instance()->settingsDialogOpen())
        AppHooks::instance()->settingsThemeChanged();
    return stored;
}

bool settingsBase::getAutoPlayOnStart()
{
    return flagTrueUnlessSet(QStringLiteral("gn_getPlayOnStart"));
}
bool settingsBase::setAutoPlayOnStart(bool on)
{
    return setFlag(QStringLiteral("gn_getPlayOnStart"), on);
}

bool settingsBase::getUseBigBuffer()
{
    if (g_useBigBuffer.isNull()) {
        g_useBigBuffer = get(QStringLiteral("gn_getUseBigBuffer"));
        if (g_useBigBuffer.isNull())
            g_useBigBuffer = QStringLiteral("");
    }
    return g_useBigBuffer == QLatin1String("1");
}

bool settingsBase::setUseBigBuffer(bool on)
{
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    if (!set(QStringLiteral("gn_getUseBigBuffer"), value))
        return false;
    g_useBigBuffer = value;
    return true;
}

bool settingsBase::getUseHttpStreaming()
{
    return flag(QStringLiteral("gn_getUseHttpStreaming"));
}
bool settingsBase::setUseHttpStreaming(bool on)
{
    return setFlag(QStringLiteral("gn_getUseHttpStreaming"), on);
}

bool settingsBase::isPlus()
{
    return true;
}

void settingsBase::SetIsPlus(bool plus)
{
    setFlag(QStringLiteral("cl_isplus"), plus);
    if (AppHooks::instance()->settingsDialogOpen())
        AppHooks::instance()->settingsPlusChanged();
}

int settingsBase::getMainMenuItem()
{
    if (g_currentMainMenu.isEmpty())
        g_currentMainMenu = get(QStringLiteral("gn_currentMainMenu"));
    return g_currentMainMenu.isEmpty() ? 0 : g_currentMainMenu.toInt();
}

int settingsBase::getSubMenuItem(int index)
{
    if (index < 0 || index > 4)
        return 2;
    if (g_currentSubMenu[index].isEmpty())
        g_currentSubMenu[index] = get(QStringLiteral("gn_currentSubMenu%1").arg(index));
    return g_currentSubMenu[index].isEmpty() ? kSubMenuDefaults[index] : g_currentSubMenu[index].toInt();
}

void settingsBase::setMainMenuItem(int item)
{
    g_currentMainMenu = QString::number(item);
}

void settingsBase::setSubMenuItem(int index, int item)
{
    if (index < 0 || index > 4)
        return;
    g_currentSubMenu[index] = QString::number(item);
}

void settingsBase::saveCurrentMenu()
{
    // Written as the navigation goes, the window's quit among the times: through the write queue,
    // so that a store the other process holds keeps neither the window nor its quit waiting.
    setQueued(QStringLiteral("gn_currentMainMenu"),
              g_currentMainMenu.isNull() ? QStringLiteral("") : g_currentMainMenu);
    for (int i = 0; i < 5; ++i)
        setQueued(QStringLiteral("gn_currentSubMenu%1").arg(i),
                  g_currentSubMenu[i].isNull() ? QStringLiteral("") : g_currentSubMenu[i]);
}

int settingsBase::getExtendRecordingStart()
{
    return get(QStringLiteral("re_getExtendStart")).toInt();
}
bool settingsBase::setExtendRecordingStart(int value)
{
    return setNumber(QStringLiteral("re_getExtendStart"), value);
}
int settingsBase::getExtendRecordingEnd()
{
    return get(QStringLiteral("re_getExtendEnd")).toInt();
}
bool settingsBase::setExtendRecordingEnd(int value)
{
    return setNumber(QStringLiteral("re_getExtendEnd"), value);
}
int settingsBase::getRecordingAutoCut()
{
    return get(QStringLiteral("re_recordingAutoCut")).toInt();
}
bool settingsBase::setRecordingAutoCut(int value)
{
    return setNumber(QStringLiteral("re_recordingAutoCut"), value);
}
int settingsBase::getRecordingFileNameFormat()
{
    return get(QStringLiteral("re_recordingFileNameFormat")).toInt();
}
bool settingsBase::setRecordingFileNameFormat(int value)
{
    return setNumber(QStringLiteral("re_recordingFileNameFormat"), value);
}

QString settingsBase::getRecordingFileFormat()
{
    const QString v = get(QStringLiteral("re_getFormat"));
    return v.isEmpty() ? QStringLiteral("WAV") : v;
}

bool settingsBase::setRecordingFileFormat(QString format)
{
    return set(QStringLiteral("re_getFormat"), format);
}
int settingsBase::getRecordingQuality()
{
    return numberOr(QStringLiteral("re_getRecQuality"), 5);
}
bool settingsBase::setRecordingQuality(int value)
{
    return setNumber(QStringLiteral("re_getRecQuality"), value);
}

QString settingsBase::getRecordingFolder()
{
    QString v = get(QStringLiteral("re_getRecFolder"));
    if (v.isEmpty()) {
        v = defaultRecordingFolder();
        set(QStringLiteral("re_getRecFolder"), v);
        set(QStringLiteral("re_getDefaultFolder"), v);
    }
    return v;
}

bool settingsBase::setRecordingFolder(QString folder)
{
    return setQueued(QStringLiteral("re_getRecFolder"), folder);
}

QString settingsBase::getDefaultFolder()
{
    QString v = get(QStringLiteral("re_getDefaultFolder"));
    if (v.isEmpty()) {
        v = defaultRecordingFolder();
        set(QStringLiteral("re_getDefaultFolder"), v);
    }
    return v;
}

QString settingsBase::getLameFolder()
{
    return get(QStringLiteral("re_getLameFolder"));
}
bool settingsBase::setLameFolder(QString folder)
{
    return set(QStringLiteral("re_getLameFolder"), folder);
}

int settingsBase::getAutodownloadPodcast()
{
    return numberOr(QStringLiteral("po_getAutodownloadPodcasts"), 1);
}
bool settingsBase::setAutodownloadPodcast(int mode)
{
    return setNumber(QStringLiteral("po_getAutodownloadPodcasts"), mode);
}

QString settingsBase::getPodcastFolder()
{
    QString v = get(QStringLiteral("po_getPodFolder"));
    if (v.isEmpty()) {
        v = defaultFolder(QStringLiteral("Podcasts"));
        set(QStringLiteral("po_getPodFolder"), v);
    }
    return v;
}

bool settingsBase::setPodcastFolder(QString folder)
{
    return setQueued(QStringLiteral("po_getPodFolder"), folder);
}

bool settingsBase::getUseProxy()
{
    return flag(QStringLiteral("in_getUseProxy"));
}
bool settingsBase::setUseProxy(bool on)
{
    return setFlag(QStringLiteral("in_getUseProxy"), on);
}
QString settingsBase::getProxyServer()
{
    return get(QStringLiteral("in_proxyServer"));
}
bool settingsBase::setProxyServer(QString server)
{
    return setQueued(QStringLiteral("in_proxyServer"), server);
}
QString settingsBase::getProxyPort()
{
    return get(QStringLiteral("in_proxyPort"));
}
bool settingsBase::setProxyPort(QString port)
{
    return setQueued(QStringLiteral("in_proxyPort"), port);
}
bool settingsBase::getUseHttpAuth()
{
    return flag(QStringLiteral("in_getUseHttpAuth"));
}
bool settingsBase::setUseHttpAuth(bool on)
{
    return setFlag(QStringLiteral("in_getUseHttpAuth"), on);
}
QString settingsBase::getHttpAuthUser()
{
    return get(QStringLiteral("in_httpAuthUser"));
}
bool settingsBase::setHttpAuthUser(QString user)
{
    return setQueued(QStringLiteral("in_httpAuthUser"), user);
}
QString settingsBase::getHttpAuthPass()
{
    return get(QStringLiteral("in_httpAuthPass"));
}
bool settingsBase::setHttpAuthPass(QString pass)
{
    return set(QStringLiteral("in_httpAuthPass"), pass);
}

QString settingsBase::getCloudUser()
{
    return get(QStringLiteral("fw_user"));
}
bool settingsBase::setCloudUser(QString user)
{
    return setQueued(QStringLiteral("fw_user"), user);
}
QString settingsBase::getCloudPass()
{
    return get(QStringLiteral("fw_pass"));
}
bool settingsBase::setCloudPass(QString pass)
{
    return set(QStringLiteral("fw_pass"), pass);
}
bool settingsBase::getUseCloud()
{
    return flag(QStringLiteral("fw_useCloud"));
}
bool settingsBase::setUseCloud(bool on)
{
    return setFlag(QStringLiteral("fw_useCloud"), on);
}
bool settingsBase::getRecordToCloud()
{
    return flag(QStringLiteral("fw_RecordToCloud"));
}
bool settingsBase::setRecordToCloud(bool on)
{
    return setFlag(QStringLiteral("fw_RecordToCloud"), on);
}

void settingsBase::resetCaches()
{
    QueuedSetting::reset();
    g_volume = -1;
    g_zoom_factor = 0;
    g_theme = QString();
    g_useBigBuffer = QString();
    g_currentMainMenu = QStringLiteral("");
    for (QString& s : g_currentSubMenu)
        s = QStringLiteral("");
}
