#include "shell/PlayerMain.h"

#include "base/Clock.h"
#include "base/Globals.h"
#include "base/Places.h"
#include "base/PortalUrl.h"
#include "data/ClientIdGate.h"
#include "data/Database.h"
#include "data/DownloadManager.h"
#include "data/ImageManager.h"
#include "data/QueuedSetting.h"
#include "data/WebActions.h"
#include "data/kalvoroDataModel.h"
#include "data/settingsBase.h"
#include "dialogs/settings.h"
#include "kit/LinkOpener.h"
#include "kit/PopupRegistry.h"
#include "kit/customButton.h"
#include "service/ExternCall.h"
#include "service/PlayerDaemon.h"
#include "shell/CommandServer.h"
#include "shell/ContentWidget.h"
#include "shell/Navi.h"
#include "shell/WindowFit.h"
#include "shell/filterView.h"
#include "shell/playerWidget.h"
#include "shell/versionInfo.h"
#include "views/AbstractViewDelegate.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {
PlayerMain* s_instance = nullptr;
PlayerMain::TrayCheck s_trayCheck;

const char* const kOfferImage = ":/Images/kv_icon_1024_angebot2.png";
// The offer button keeps its picture to rescale on zoom; at 150 px (a few times that at high DPI)
// 512 px is plenty, where the 1024 px original held 4 MiB for the window's life.
constexpr int kOfferImageKept = 512;
const char* const kHelpImage = ":/Images/icons/Dark-help-Unselect.png";
const char* const kTrayImage = ":/Images/kv_icon_210.png";
const char* const kVersion = "4.00.9";
// The episode clean-up as the window goes waits no longer than this for the other process's
// lock: on a busy store it is left for the next time, and the quit stays short.
constexpr int kCleanupLockWaitMs = 100;
}

// What the window's own widgets need of the main window.
class PlayerMain::Shell : public ShellHooks
{
public:
    explicit Shell(PlayerMain* window)
        : m_window(window)
    { }

    void playIndex(const QModelIndex& index, const QModelIndex& seq) override
    {
        if (m_window->playerBar)
            m_window->playerBar->playIndex(index, seq);
    }
    void closePopUps() override { m_window->doClosePopUps(); }
    QWidget* mainWindow() const override { return m_window; }
    QWidget* contentHost() const override { return m_window->contentFrame; }
    void navigate(int mainItemId, int subItemId) override
    {
        if (m_window->navi)
            m_window->navi->setCurrentNavItem(mainItemId, subItemId);
    }
    void setModelData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (m_window->contentArea)
            m_window->contentArea->setModelData(index, value, role);
    }
    void reloadContent() override
    {
        if (m_window->contentArea)
            m_window->contentArea->slotFilterChanged();
    }
    void favoritesChanged() override
    {
        if (m_window->contentArea)
            m_window->contentArea->onFavoritesChanged();
    }
    void localPodcastChanged() override
    {
        if (m_window->contentArea)
            m_window->contentArea->onLocalPodcastChanged();
    }
    void localRecordingChanged() override
    {
        if (m_window->contentArea)
            m_window->contentArea->onLocalRecordingChanged();
    }
    void onThemeChanged() override { m_window->onThemeChanged(); }
    void onPlusChanged() override { m_window->onPlusChanged(); }
    void externCall(const QString& command) override { m_window->performExternCall(command); }

private:
    PlayerMain* m_window;
};

PlayerMain::PlayerMain(QWidget* parent)
    : QMainWindow(parent)
    , mainLayout(new QVBoxLayout)
    , topRow(new QHBoxLayout)
    , contentRow(new QHBoxLayout)
{
    setObjectName(QStringLiteral("PlayerMain"));
    s_instance = this;

    // Offer box: the portal's start page.
    offerBox = new QWidget;
    offerBox->setObjectName(QStringLiteral("offerBox"));
    offerBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    auto* offerLayout = new QHBoxLayout(offerBox);
    offerLayout->setContentsMargins(0, 0, 0, 0);
    offerButton = new customButton;
    offerButton->setObjectName(QStringLiteral("offerButton"));
    offerButton->setToolTip(tr("Angebote"));
    const QImage offer = QImage(QString::fromLatin1(kOfferImage))
                             .scaled(kOfferImageKept, kOfferImageKept, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    offerButton->setImages(offer, offer);
    offerLayout->addWidget(offerButton, 0, Qt::AlignRight);
    connect(offerButton, &QPushButton::clicked, this, [this] { LinkOpener::openUrlFor(this, PortalUrl::base()); });
    topRow->addWidget(offerBox);

    helpButton = new customButton(this);
    helpButton->setObjectName(QStringLiteral("helpButton"));
    helpButton->setToolTip(tr("Hilfe"));
    topRow->addWidget(helpButton, 0, Qt::AlignTop);
    connect(helpButton, &QPushButton::clicked, this,
            [this] { LinkOpener::openUrlFor(this, QUrl(PortalUrl::kickMeTo(QStringLiteral("zurovo4help")))); });

    mainLayout->addLayout(topRow);

    contentFrame = new QWidget;
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    mainLayout->addWidget(contentFrame);
    contentFrame->setLayout(contentRow);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("central"));
    central->setLayout(mainLayout);
    setCentralWidget(central);

    // The shell and the core's hooks reach this window from here on (before the store
    // opens, so that its failure shows).
    m_shell = std::make_unique<Shell>(this);
    ShellHooks::install(m_shell.get());
    m_hooks = std::make_unique<GuiHooks>(this, contentFrame);
    AppHooks::install(m_hooks.get());

    Database::instance();
    // Without a client id the start-up asks for one first; until it is known the lists and
    // lookups that the bar and the content area start wait for it.
    if (settingsBase::getClientId().isEmpty()) {
        ClientIdGate::instance()->hold();
        m_heldClientRequests = true;
    }
    // The bar reads the store (its volume), so it too comes after the hooks.
    playerBar = new playerWidget;
    // Screen readers (and the end-to-end test) find the bar by this name.
    playerBar->setAccessibleName(tr("Wiedergabe"));
    topRow->insertWidget(0, playerBar);
    connect(playerBar, &playerWidget::LogoChanged, this, &PlayerMain::onLogoChanged);
    // The content area opens the store itself, so it comes after the hooks that report a failure.
    contentArea = new ContentWidget(this);
    contentRow->addWidget(contentArea);

    QTimer::singleShot(500, this, &PlayerMain::onStartupReady);
    onThemeChanged();
    listenForCommands();
    setWindowOpacity(0.0);
}

PlayerMain::~PlayerMain()
{
    // Requests held for a client id that this window will no longer ask for.
    if (m_heldClientRequests)
        ClientIdGate::instance()->release();
    if (AppHooks::instance() == m_hooks.get())
        AppHooks::install(nullptr);
    if (ShellHooks::instance() == m_shell.get())
        ShellHooks::install(nullptr);
    Database::instance()->cleanupPodcastfolgen(kCleanupLockWaitMs);
    if (s_instance == this)
        s_instance = nullptr;
}

PlayerMain* PlayerMain::instance()
{
    if (!s_instance)
        new PlayerMain(nullptr);
    return s_instance;
}

bool PlayerMain::exists()
{
    return s_instance != nullptr;
}

void PlayerMain::doClosePopUps()
{
    emit closePopUps();
    PopupRegistry::instance()->closeAll();
}

void PlayerMain::setTrayAvailability(TrayCheck check)
{
    s_trayCheck = std::move(check);
}

bool PlayerMain::trayAvailable()
{
    return s_trayCheck ? s_trayCheck() : QSystemTrayIcon::isSystemTrayAvailable();
}

void PlayerMain::listenForCommands()
{
    commandServer = new CommandServer(this);
    connect(commandServer, &CommandServer::commandReceived, this, &PlayerMain::performExternCall);
    // One deferred play for all commands: a play that the next command would stop at once is
    // never started, so a burst of play commands costs one start, not one stop-and-start each.
    m_externPlay = new QTimer(this);
    m_externPlay->setSingleShot(true);
    m_externPlay->setInterval(100);
    connect(m_externPlay, &QTimer::timeout, playerBar, &playerWidget::onPlayBtn);
    m_startupPlay = new QTimer(this);
    m_startupPlay->setSingleShot(true);
    m_startupPlay->setInterval(1000);
    connect(m_startupPlay, &QTimer::timeout, playerBar, &playerWidget::playAtStartUp);
    // Whatever plays first, a row the user plays included, the start-up's play would replay or
    // replace it a moment later: also while that play waits for its splash.
    connect(playerBar, &playerWidget::playTakenOver, this, &PlayerMain::dropStartupPlay);
    commandServer->listen(Places::socketPath(QString::fromLatin1(Places::GuiSocketName)));
}

// ---- start-up

void PlayerMain::onStartupReady()
{
    startupStep(false);
}

void PlayerMain::startupStep(bool afterClientId)
{
    if (m_startupRan)
        return;
    if (!afterClientId && settingsBase::getClientId().isEmpty()) {
        fetchClientId();
        return;
    }
    m_startupRan = true;
    m_heldClientRequests = false;
    ClientIdGate::instance()->release();

    restoreWindowGeometry();
    setWindowOpacity(1.0);

    if (Database::GetDBSettings(QStringLiteral("firstRun")) != QLatin1String("---")) {
        Database::SetDBSettings(QStringLiteral("firstRun"), QStringLiteral("---"));
        settingsBase::getRecordingFolder();
        settingsBase::getPodcastFolder();
    } else if (settingsBase::getUpdateInfo()) {
        getVersionInfo();
    }

    const QString recent = Database::GetDBSettings(QStringLiteral("recentChannel"));
    if (!recent.isEmpty() && !m_startupPlayDropped) {
        connect(Database::instance(), &Database::stationDetailResp, this, &PlayerMain::onRecentChannelResp);
        Database::getStationDetails(recent);
    }

    PlayerMainBase::checkDeadRunningRecordings();
    if (m_usageUploadAtStart)
        uploadUsage();
    QTimer::singleShot(1000, this, &PlayerMain::onPlusChanged);
    settingsBase::getDefaultFolder();
    createShortcuts();
    emit startupDone();
}

void PlayerMain::restoreWindowGeometry()
{
    const QByteArray stored = QByteArray::fromBase64(Database::GetDBSettings(QStringLiteral("geometry")).toUtf8());
    // The window manager's frame round the inside, known once the window is shown.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (!stored.isEmpty() && restoreGeometry(stored)) {
        // Qt keeps only the title bar of a place stored on a larger screen on this one.
        const QScreen* screen = QGuiApplication::screenAt(geometry().center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen && !isMaximized())
            setGeometry(WindowFit::inside(geometry(), screen->availableGeometry(),
                                          minimumSize().expandedTo(minimumSizeHint()), frame));
        if (Database::GetDBSettings(QStringLiteral("maximized")) == QLatin1String("1"))
            showMaximized();
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    resize(available.width() * 70 / 100, available.height() * 70 / 100);
    // A screen smaller than the window's minimum keeps its top left corner on the screen.
    move(qMax(0, (available.width() - width()) / 2), qMax(0, (available.height() - height()) / 2));
}

void PlayerMain::uploadUsage()
{
    auto* upload = new PlayerDaemon(nullptr, false);
    connect(upload, &PlayerDaemon::runtimeDataSend, upload, &QObject::deleteLater);
    upload->sendRuntimeData();
}

void PlayerMain::createShortcuts()
{
    const QKeySequence keys[] = {QKeySequence(Qt::CTRL | Qt::Key_P),    QKeySequence(Qt::CTRL | Qt::Key_S),
                                 QKeySequence(Qt::CTRL | Qt::Key_R),    QKeySequence(Qt::CTRL | Qt::Key_M),
                                 QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Minus)};
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &PlayerMain::onKeyPressed);
        shortcuts.append(shortcut);
    }
}

void PlayerMain::fetchClientId()
{
    auto* request = new DownloadManager;
    // A window closed before the answer takes the request with it.
    request->setParent(this);
    connect(request, &DownloadManager::downloadReady, this, &PlayerMain::onFetchClientId);
    request->doRequest(WebActions::mobileId());
}

void PlayerMain::onFetchClientId()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    const QJsonObject reply = request->response.object();
    request->deleteLater();
    const QString station = QString::number(reply.value(QStringLiteral("predefinedChannelId")).toInt());
    const QString mobileId = QString::number(reply.value(QStringLiteral("mobileId")).toInt());
    const QString result = QString::number(reply.value(QStringLiteral("result")).toInt());
    if (!request->error && result == QLatin1String("1")) {
        settingsBase::setClientId(mobileId);
        Database::SetDBSettings(QStringLiteral("recentChannel"), station);
    }
    startupStep(true);
}

void PlayerMain::getVersionInfo()
{
    auto* request = new DownloadManager;
    request->setParent(this);
    connect(request, &DownloadManager::downloadReady, this, &PlayerMain::onVersionInfo);
    request->doRequest(WebActions::versionInfo(QString::fromLatin1(kVersion)));
}

void PlayerMain::onVersionInfo()
{
    auto* request = qobject_cast<DownloadManager*>(sender());
    if (!request)
        return;
    const QJsonObject reply = request->response.object();
    request->deleteLater();
    if (request->error || reply.value(QStringLiteral("status")).toInt() != 1)
        return;
    auto* popup = new versionInfo(this);
    popup->updateText = reply.value(QStringLiteral("update")).toString();
}

void PlayerMain::onRecentChannelResp(QModelIndex index)
{
    // Only the first answer after the start counts, whichever station it is for.
    disconnect(Database::instance(), &Database::stationDetailResp, this, &PlayerMain::onRecentChannelResp);
    if (m_startupPlayDropped)
        return;
    playerBar->setIndex(index);
    if (settingsBase::getAutoPlayOnStart())
        m_startupPlay->start();
}

void PlayerMain::dropStartupPlay()
{
    // Played as well, it would stop the command's stream again a moment after it started. A
    // start-up still waiting for its client id neither shows nor plays its station later.
    m_startupPlayDropped = true;
    disconnect(Database::instance(), &Database::stationDetailResp, this, &PlayerMain::onRecentChannelResp);
    m_startupPlay->stop();
    playerBar->dropStartUpPlay();
}

void PlayerMain::onPlusChanged()
{
    setWindowTitle(tr("Halvana-Recorder"));
}

// ---- commands of later starts

void PlayerMain::performExternCall(QString val)
{
    // Whatever the text holds, a command brings the window up. Hidden to the tray it comes back
    // the tray's way, so that the tray icon goes and its menu does not hide the window later.
    if (!isVisible())
        on_show_hide();
    else if (isMinimized())
        showNormal();
    raise();
    activateWindow();

    const ExternCall call = ExternCall::parse(val, Clock::now());
    // Any command the user sent takes over from the start-up's play of the last station; a refused
    // one only raises the window.
    if (call.kind != ExternCall::Kind::None)
        dropStartupPlay();
    switch (call.kind) {
    case ExternCall::Kind::Channel:
        // A newer command replaces the station still awaited; the answer may come at once.
        m_externStation = call.stationId;
        connect(Database::instance(), &Database::stationDetailResp, this, &PlayerMain::onRecentChannelForExternCallResp,
                Qt::UniqueConnection);
        Database::getStationDetails(call.stationId);
        break;
    case ExternCall::Kind::Timer:
        Database::instance()->findBroadcast(call.stationId, call.start, call.end, call.command);
        break;
    case ExternCall::Kind::Podcast:
        AppHooks::instance()->serverResponseFeedback(WebActions::addPodcast(call.address), tr("lege Podcast an..."),
                                                     tr("Podcast angelegt"), tr("Fehler beim anlegen des Podcasts"),
                                                     QModelIndex());
        break;
    case ExternCall::Kind::CustomUrl:
        playerBar->setIndex(Database::instance()->getIndexFromExternUrl(call.name, call.address));
        m_externPlay->start();
        break;
    case ExternCall::Kind::None:
        PlayerDaemon::AddToLog(QStringLiteral("externCall ignored: ") + call.refusal);
        break;
    }
}

void PlayerMain::onRecentChannelForExternCallResp(QModelIndex index)
{
    bool ok = false;
    const qint64 answered = index.data(kalvoroDataModel::IdRole).toString().toLongLong(&ok);
    if (m_externStation.isEmpty() || !ok || answered != m_externStation.toLongLong())
        return;
    m_externStation.clear();
    disconnect(Database::instance(), &Database::stationDetailResp, this, &PlayerMain::onRecentChannelForExternCallResp);
    playerBar->setIndex(index);
    m_externPlay->start();
}

// ---- theme and zoom

void PlayerMain::onThemeChanged()
{
    setUpdatesEnabled(false);
    ImageManager::instance()->onThemeChanged();
    playerBar->onThemeChanged();

    // The old bar stores the selection when it goes; the new one restores it.
    if (navi) {
        contentRow->removeWidget(navi);
        navi->hide();
        navi->deleteLater();
    }
    auto* fresh = new Navi;
    fresh->setMaximumWidth(scaleToSystem(30));
    connect(fresh, &Navi::itemChanged, contentArea, &ContentWidget::onMenuChanged);
    connect(fresh, &Navi::settingsRequested, this, &PlayerMain::onSettings);
    navi = fresh;
    contentArea->setNavi(navi);
    contentRow->insertWidget(0, navi);

    filterView::instance()->onThemeChanged();

    QTimer::singleShot(50, contentArea, &ContentWidget::onThemeChanged);
    styleHelpButton();
    styleOfferBox();
    setUpdatesEnabled(true);
    PopupRegistry::instance()->followZoom();
}

void PlayerMain::onSettings()
{
    settings::instance(this);
}

void PlayerMain::styleHelpButton()
{
    ImageManager* images = ImageManager::instance();
    const QString name = QString::fromLatin1(kHelpImage);
    helpButton->setImages(images->getResourceImage(name, false), images->getResourceImage(name, true));
    helpButton->setFixedSize(scaleToSystem(20), scaleToSystem(20));
}

void PlayerMain::styleOfferBox()
{
    offerBox->setFixedSize(scaleToSystem(300), scaleToSystem(220));
    offerButton->setFixedSize(scaleToSystem(150), scaleToSystem(150));
    offerBox->setStyleSheet(QStringLiteral("background-color: ") + background_player.name() + QStringLiteral(";"));
}

void PlayerMain::onKeyPressed()
{
    auto* shortcut = qobject_cast<QShortcut*>(sender());
    if (!shortcut)
        return;
    const QKeySequence key = shortcut->key();
    const bool zoomOut = key == QKeySequence(Qt::CTRL | Qt::Key_Minus);
    const bool zoomIn = key == QKeySequence(Qt::CTRL | Qt::Key_Plus);
    if (zoomOut || zoomIn) {
        int zoom = settingsBase::getZoomFactor();
        zoom = zoomIn ? zoom + 5 : qMax(40, zoom - 5);
        settingsBase::setZoomFactor(zoom);
        settingsBase::delayedZoomFaktorChanged(zoom);
        onThemeChanged();
    } else if (key == QKeySequence(Qt::CTRL | Qt::Key_P)) {
        playerBar->onPlayBtn();
    } else if (key == QKeySequence(Qt::CTRL | Qt::Key_S)) {
        playerBar->onStopBtn();
    } else if (key == QKeySequence(Qt::CTRL | Qt::Key_R)) {
        playerBar->onRecordBtn();
    } else if (key == QKeySequence(Qt::CTRL | Qt::Key_M)) {
        playerBar->onMuteBtn();
    }
}

// ---- background

void PlayerMain::onLogoChanged()
{
    QImage image = removeEmptyPartsFromImage(playerBar->getLogoForBG());
    if (image.isNull()) {
        backgroundImage = QImage();
        m_scaledBackground = QImage();
        update();
        return;
    }
    image = image.scaled(1000, 1000, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        AbstractViewDelegate::drawBlurSmokeGlas(&painter, QPixmap::fromImage(image), 0, 0, image.width(),
                                                image.height() + 20);
    }
    backgroundImage = image;

    const float r = height() > 0 ? float(width()) / float(height()) : 1.0f;
    int w = 0;
    int h = 0;
    if (r < float(image.width()) / float(image.height())) {
        h = qMin(height(), image.height());
        w = int(r * h);
    } else {
        w = qMin(width(), image.width());
        h = int(w / r);
    }
    backgroundRect = QRect((image.width() - w) / 2, (image.height() - h) / 2, w, h);
    update();
}

void PlayerMain::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (backgroundImage.isNull() || backgroundRect.isEmpty())
        return;
    // Scaled once per size and picture: the player bar above is translucent, so every spectrum
    // frame repaints a piece of this.
    if (m_scaledBackground.size() != size() || m_scaledFrom != backgroundImage.cacheKey()
        || m_scaledRect != backgroundRect) {
        m_scaledBackground = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_scaledBackground.fill(Qt::transparent);
        QPainter scaler(&m_scaledBackground);
        scaler.drawImage(QRect(0, 0, width(), height()), backgroundImage, backgroundRect);
        m_scaledFrom = backgroundImage.cacheKey();
        m_scaledRect = backgroundRect;
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), m_scaledBackground, event->rect());
}

// ---- close and tray

void PlayerMain::closeEvent(QCloseEvent* event)
{
    const QString geometry = QString::fromLatin1(saveGeometry().toBase64());
    const QString state = QString::fromLatin1(saveState().toBase64());
    const QString maximized = isMaximized() ? QStringLiteral("1") : QStringLiteral("0");
    QMainWindow::closeEvent(event);
    // Off the screen before the store is tried at all.
    if (event->isAccepted())
        hide();
    // Through the write queue: a store that the other process holds costs one short try, and what
    // waits is kept for the next start at the quit.
    QueuedSetting::write(QStringLiteral("geometry"), geometry);
    QueuedSetting::write(QStringLiteral("windowState"), state);
    QueuedSetting::write(QStringLiteral("maximized"), maximized);
    if (m_quitOnClose && event->isAccepted())
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void PlayerMain::changeEvent(QEvent* event)
{
    // Without a tray the window would be lost once hidden: it stays minimised.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && settingsBase::getMinimizeToTray()
        && trayAvailable()) {
        create_tray_icon();
        QTimer::singleShot(250, this, QOverload<>::of(&PlayerMain::on_show_hide));
    }
    QMainWindow::changeEvent(event);
}

void PlayerMain::create_tray_icon()
{
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(QIcon(QString::fromLatin1(kTrayImage)), this);
    trayIcon->setToolTip(tr("Halvana-Recorder"));
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            QOverload<QSystemTrayIcon::ActivationReason>::of(&PlayerMain::on_show_hide));
    auto* quit = new QAction(tr("Beenden"), trayIcon);
    connect(quit, &QAction::triggered, this, &PlayerMain::on_exit);
    auto* restore = new QAction(tr("Wiederherstellen"), trayIcon);
    connect(restore, &QAction::triggered, this, QOverload<>::of(&PlayerMain::on_show_hide));
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->addAction(restore);
    menu->addAction(quit);
    trayIcon->setContextMenu(menu);
    trayIcon->setVisible(true);
}

void PlayerMain::on_show_hide()
{
    if (isVisible()) {
        if (!trayIcon || !trayAvailable())
            return;
        hide();
        trayIcon->show();
    } else {
        showNormal();
        raise();
        setFocus(Qt::OtherFocusReason);
        if (trayIcon)
            trayIcon->hide();
    }
}

void PlayerMain::on_show_hide(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Unknown || reason == QSystemTrayIcon::DoubleClick)
        on_show_hide();
}

void PlayerMain::on_exit()
{
    close();
}
