#pragma once
#include "base/PlayerMainBase.h"
#include "kit/ShellHooks.h"
#include "shell/GuiHooks.h"

#include <QHBoxLayout>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <functional>
#include <memory>

class CommandServer;
class QTimer;
class ContentWidget;
class Navi;
class QShortcut;
class customButton;
class playerWidget;

// The main window: player bar over navigation and content, the start-up sequence, the
// command socket of later starts, shortcuts, the tray icon, the blurred background and the
// fan-out of theme and zoom changes. One per process, reached through instance().
class PlayerMain
    : public QMainWindow
    , public PlayerMainBase
{
    Q_OBJECT
public:
    explicit PlayerMain(QWidget* parent = nullptr);
    ~PlayerMain() override;

    // The window of this process; builds one (not shown) when there is none yet.
    static PlayerMain* instance();
    // Whether a window exists, without building one.
    static bool exists();

    void doClosePopUps();

    // The start-up sends the usage rows unless this process started the recorder, whose
    // first cycle sends the same rows.
    void setUsageUploadAtStart(bool on) { m_usageUploadAtStart = on; }
    // Closing the window ends the event loop even when the window was hidden to the tray.
    void setQuitOnClose(bool on) { m_quitOnClose = on; }

    // Whether the desktop shows tray icons; tests replace it.
    using TrayCheck = std::function<bool()>;
    static void setTrayAvailability(TrayCheck check);
    static bool trayAvailable();

    playerWidget* playerBar = nullptr;
    customButton* helpButton = nullptr;
    customButton* offerButton = nullptr;
    ContentWidget* contentArea = nullptr;
    QWidget* offerBox = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* topRow = nullptr;
    QHBoxLayout* contentRow = nullptr;
    Navi* navi = nullptr;
    QWidget* contentFrame = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QImage backgroundImage;
    QRect backgroundRect;
    QImage m_scaledBackground; // backgroundRect of backgroundImage at the window's size
    qint64 m_scaledFrom = 0;
    QRect m_scaledRect;
    CommandServer* commandServer = nullptr;
    QList<QShortcut*> shortcuts;

signals:
    void closePopUps();
    // The start-up step has run (geometry set, window fully opaque).
    void startupDone();

public slots:
    void onVersionInfo();
    void onFetchClientId();
    void on_show_hide(QSystemTrayIcon::ActivationReason reason);
    void on_show_hide();
    void on_exit();
    void onStartupReady();
    void onRecentChannelResp(QModelIndex index);
    void onLogoChanged();
    void onPlusChanged();
    void onThemeChanged();
    // Opens the settings dialog over the window (or raises the open one).
    void onSettings();
    // One command from outside (link, later start, splash page); see service/ExternCall.
    void performExternCall(QString val);
    // The answer to a "channelid" command: only the asked station's details count.
    void onRecentChannelForExternCallResp(QModelIndex index);
    void onKeyPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Shell;

    void startupStep(bool afterClientId);
    void fetchClientId();
    void getVersionInfo();
    void restoreWindowGeometry();
    void uploadUsage();
    void createShortcuts();
    void create_tray_icon();
    void styleHelpButton();
    void styleOfferBox();
    void listenForCommands();
    // A command from outside or the user chooses what plays: the start-up's station is neither
    // shown nor played, also when the start-up has not asked for it yet.
    void dropStartupPlay();

    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<GuiHooks> m_hooks;
    bool m_usageUploadAtStart = true;
    bool m_quitOnClose = false;
    bool m_startupRan = false;
    bool m_heldClientRequests = false; // this window made the portal requests wait for the client id
    // The station a "channelid" command waits for (one at a time; empty: none).
    QString m_externStation;
    QTimer* m_externPlay = nullptr;
    // The start-up's play of the last station, a second after its details came.
    QTimer* m_startupPlay = nullptr;
    bool m_startupPlayDropped = false;
};
