/*
 * Puts a web page, an advert link and a progress line over the parent window before playback,
 * while the play request waits for the splash's destroyed() signal. The constructor decides at
 * once: it either schedules its own deletion or builds the page and shows itself. While it is up,
 * the one-second tick and the page's title changes both feed m_clock, and follow() carries out the
 * steps that come back, closing the splash or opening a URL. Closing deletes the widget, and the
 * destructor undoes what showSplash() changed in the main window.
 */
#include "shell/splashScreen.h"

#include "base/Clock.h"
#include "base/Globals.h"
#include "base/PlayerMainBase.h"
#include "base/PortalUrl.h"
#include "data/settingsBase.h"
#include "kit/Label.h"
#include "kit/LinkOpener.h"
#include "kit/ShellHooks.h"
#include "shell/SplashNavigation.h"
#include "splashweb/SplashWeb.h"
#include "splashweb/SplashWebLoader.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <unistd.h>

// Shared by all splashes of the process and invalid until the first shouldShow() reads it from the
// settings. Both places that set a new time write it to the settings too, so the gap also holds
// across restarts.
QDateTime gLastSplashTime;

const char* const splashScreen::pagePath = "/desktop/splash_screen/";

namespace {
Q_LOGGING_CATEGORY(lcSplash, "halvana.splash")

const char* const kAdvertText = "Werbung ausschalten? Hole dir kalvoro PLUS ab 0,99€/Monat. Informiere dich hier >>>";
}

splashScreen::splashScreen(QWidget* parent)
    : popupWnd(parent, nullptr, false, false)
    , m_link(new Label(contentWidget()))
    , m_tick(new QTimer(this))
{
    setObjectName(QStringLiteral("splashScreen"));
    m_link->setObjectName(QStringLiteral("splashLink"));
    m_link->hide();
    connect(m_tick, &QTimer::timeout, this, &splashScreen::tickCount);

    // Not shown: gone after this pass of the event loop, so the caller's destroyed()
    // connection (made after the constructor returns) still sees it.
    if (!shouldShow()) {
        deleteLater();
        return;
    }
    showSplash();
}

// destroyed() is emitted later, by the QObject base, so the content host repaints again and the
// window is back in its old state before the waiting play starts.
splashScreen::~splashScreen()
{
    m_tick->stop();
    // The view goes before its page and the pages opened as new windows.
    delete m_view.data();
    delete m_pages.data();
    if (m_contentHost)
        m_contentHost->setUpdatesEnabled(true);
    if (m_mainWindowShown && m_mainWindow)
        m_mainWindow->setVisible(false);
}

// The time is not touched by the refusals after the gap check, so the next play request tries
// again. A true result guarantees a parent widget and a loaded m_web, and showSplash() uses both
// unchecked.
bool splashScreen::shouldShow()
{
    const QDateTime now = Clock::now();
    if (!gLastSplashTime.isValid())
        gLastSplashTime = settingsBase::getLastSplashTime();
    if (!gLastSplashTime.isValid()) {
        // First use ever: only remember when.
        gLastSplashTime = now;
        settingsBase::setLastSplashTime(now);
        return false;
    }
    // A remembered time that lies ahead of the clock gives a negative gap.
    if (gLastSplashTime.secsTo(now) < minGapSecs)
        return false;
    if (!parentWidget()) {
        qCInfo(lcSplash) << "splash skipped: no window to cover";
        return false;
    }
    if (!webEngineRunsHere()) {
        qCInfo(lcSplash) << "splash skipped: no web view in this process";
        return false;
    }
    // The web engine is mapped from here on, and only in a window that shows a splash.
    QString error;
    m_web = SplashWebLoader::load(&error);
    if (!m_web) {
        qCWarning(lcSplash).noquote() << "splash skipped: the web module did not load:" << error;
        return false;
    }
    return true;
}

// For example, "xcb" and "wayland-egl" pass for a normal user, "offscreen" fails for everyone, and
// root passes on a display only with the sandbox off.
bool splashScreen::webEngineRunsOn(const QString& platform, bool root, bool sandboxDisabled)
{
    const bool display = platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
    // Chromium refuses to start as root with its sandbox on, and takes the process with it.
    return display && (!root || sandboxDisabled);
}

bool splashScreen::webEngineRunsHere()
{
    const bool sandboxOff =
        !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
    return webEngineRunsOn(QGuiApplication::platformName(), geteuid() == 0, sandboxOff);
}

// Leaves the page a 16:9 area between the side margins. If 900 pixels of height remain for it, it
// gets 900 * 16 / 9 = 1600 of width, so a 1920 wide splash has margins of 160. At a width of 1280
// the result would be -160 and is held at 0.
int splashScreen::sideMargin(int width, int parentHeight, int textHeight)
{
    const int m = (width - (parentHeight - textHeight - 2 * verticalMargin) * 16 / 9) / 2;
    return qMax(0, m);
}

void splashScreen::showSplash()
{
    QWidget* parent = parentWidget();
    resize(parent->size());
    m_showing = true;

    m_layout = new QVBoxLayout(contentWidget());
    m_layout->setSpacing(0);
    setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,128)"));
    setAutoFillBackground(false);

    // The module's pages call back while the splash lives (it deletes them first).
    SplashWeb::Hooks hooks;
    hooks.navigate = [this](const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl) {
        return navigate(url, inPlace, clicked, pageUrl);
    };
    hooks.titleChanged = [this](const QString& title) { onTitleChanged(title); };
    // A dying page process leaves nothing to wait for.
    hooks.processEnded = [this] { close(); };
    m_pages = new QObject(this);
    m_view = m_web->createView(contentWidget(), m_pages, hooks);
    m_view->setObjectName(QStringLiteral("splashView"));

    m_layout->addWidget(m_view);
    m_layout->addWidget(m_link);

    const QString advert = tr(kAdvertText);
    m_link->setText(advert);
    m_link->setAccessibleName(advert);
    m_link->setTextFormat(Qt::PlainText);
    QFont font(boldFont);
    font.setPointSize(PlayerMainBase::scaleToSystem(18));
    m_link->setFont(font);
    m_link->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    const QColor colour = settingsBase::getTheme() == QLatin1String("Dark") ? schriftUnselect : schriftSelect;
    m_link->setStyleSheet(QStringLiteral("QLabel { color : ") + colour.name() + QStringLiteral("; }"));
    m_link->setCursor(Qt::PointingHandCursor);
    // Measured after the font is set, since the text height depends on it; the side margin below
    // uses the same height.
    m_link->setMaximumHeight(m_link->getTextHeight());
    m_link->show();
    connect(m_link, &Label::clicked, this, &splashScreen::onLinkClicked);

    const int side = sideMargin(width(), parent->height(), m_link->getTextHeight());
    m_layout->setContentsMargins(side, verticalMargin, side, verticalMargin);

    m_web->load(m_view, PortalUrl::page(QString::fromLatin1(pagePath)));

    // The covered content need not repaint while the splash is up; the destructor turns its
    // updates on again.
    m_contentHost = ShellHooks::instance()->contentHost();
    if (m_contentHost)
        m_contentHost->setUpdatesEnabled(false);

    gLastSplashTime = Clock::now();
    settingsBase::setLastSplashTime(gLastSplashTime);

    // Without this, close() would only hide the splash, destroyed() would not come and the waiting
    // play would not start.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    raise();
    m_tick->start(1000);

    QWidget* window = parent->window();
    if (!window->isVisible()) {
        // Remembered so that the destructor hides only a window that was hidden before the splash.
        m_mainWindowShown = true;
        m_mainWindow = window;
        window->setVisible(true);
    }
}

// True lets the page load the URL itself. In the other cases the URL has been handed on or dropped
// here, and false keeps the page where it is.
bool splashScreen::navigate(const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl)
{
    const SplashNavigation::Decision decision = SplashNavigation::decide(url, inPlace, clicked, pageUrl);
    switch (decision.action) {
    case SplashNavigation::Action::Load:
        return true;
    case SplashNavigation::Action::HandOff:
        ShellHooks::instance()->externCall(decision.command);
        break;
    case SplashNavigation::Action::Browser:
        LinkOpener::openUrl(url);
        break;
    case SplashNavigation::Action::Drop:
        qCInfo(lcSplash) << "splash navigation dropped:" << url.scheme() << (clicked ? "clicked" : "not clicked");
        break;
    }
    return false;
}

int splashScreen::progressLineY() const
{
    return m_link->mapTo(this, QPoint(0, 0)).y() + 1;
}

// Even with 0 ms the close waits for the event loop, so it never runs inside the page's title
// callback. The timer is bound to the splash and lapses if that goes first.
void splashScreen::closeIn(int ms)
{
    QTimer::singleShot(ms, this, [this] { close(); });
}

// A negative closeInMs means stay open, while 0 closes as soon as possible. One step may both
// close and open a URL.
void splashScreen::follow(const SplashClock::Step& step)
{
    if (step.closeInMs >= 0)
        closeIn(step.closeInMs);
    if (step.openUrl.isValid())
        LinkOpener::openUrl(step.openUrl);
}

void splashScreen::tickCount()
{
    follow(m_clock.tick());
    m_tick->start(1000);
    update();
}

void splashScreen::onTitleChanged(QString string)
{
    follow(m_clock.title(string));
}

void splashScreen::onLinkClicked()
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("site"), QStringLiteral("cloudinfo"));
    query.addQueryItem(QStringLiteral("skin_id"), QStringLiteral("2019101"));
    LinkOpener::openUrl(PortalUrl::page(QStringLiteral("/kick_me_to"), query));
}

void splashScreen::resizeEvent(QResizeEvent* event)
{
    // Nothing of the frame's blurred background is painted, so none is made.
    QWidget::resizeEvent(event);
}

void splashScreen::paintEvent(QPaintEvent*)
{
    // The frame's blurred background is not used: the page covers the window.
    if (!m_showing)
        return;
    QPainter painter(this);
    painter.setPen(QPen(QBrush(schriftSelect), 3.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int y = progressLineY();
    // Multiplied before dividing: at 1920 wide and a progress of 25 the line ends at 480.
    painter.drawLine(0, y, width() * m_clock.progress() / 100, y);
}
