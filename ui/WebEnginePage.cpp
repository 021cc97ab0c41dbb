/*
 * Routes a page's navigation requests: SplashNavigation::decide() chooses whether the page loads
 * the address itself, a command goes to the shell, LinkOpener takes the address or the request is
 * dropped. A page without in-place loading is judged by the address of its opener.
 */
#include "ui/WebEnginePage.h"
#ifdef HALVANA_HAVE_WEBENGINE
#include "ui/LinkOpener.h"
#include "ui/ShellHooks.h"
#include "ui/SplashNavigation.h"

#include <QLoggingCategory>
#include <QWebEngineSettings>

namespace {
Q_LOGGING_CATEGORY(lcSplashPage, "halvana.splash")
}

WebEnginePage::WebEnginePage(QObject* parent)
    : QWebEnginePage(parent)
{
    applySafeSettings(settings());
}

void WebEnginePage::init()
{
    // From here on the page is judged by its own address instead of its opener's.
    m_acceptInPlace = true;
}

void WebEnginePage::applySafeSettings(QWebEngineSettings* s)
{
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

QWebEnginePage* WebEnginePage::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type)
    auto* page = new WebEnginePage(parent());
    // A window opened from an opened window takes over the first opener, so the chain never grows
    // longer than one step.
    page->m_opener = m_opener ? m_opener : QPointer<QWebEnginePage>(this);
    return page;
}

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    const QWebEnginePage* splashPage = m_acceptInPlace ? this : m_opener.data();
    // An opener that is gone leaves an empty address for the decision.
    const QUrl pageUrl = splashPage ? splashPage->url() : QUrl();
    const SplashNavigation::Decision decision =
        SplashNavigation::decide(url, m_acceptInPlace, type == QWebEnginePage::NavigationTypeLinkClicked, pageUrl);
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
        qCInfo(lcSplashPage) << "splash navigation dropped:" << url.scheme() << type;
        break;
    }
    // False keeps the page where it is; only Load lets the engine follow the address.
    return false;
}
#endif
