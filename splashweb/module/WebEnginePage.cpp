/*
 * Passes the page's navigation requests to the program's navigate hook and lets its answer decide;
 * without a hook nothing loads. Pages made by createWindow copy the hooks and share the parent,
 * but stay without init(), so the hook can tell them from the splash page by its inPlace argument.
 */
#include "splashweb/module/WebEnginePage.h"

#include <QWebEngineSettings>

WebEnginePage::WebEnginePage(const SplashWeb::Hooks& hooks, QObject* parent)
    : QWebEnginePage(parent)
    , m_hooks(hooks)
{
    applySafeSettings(settings());
}

void WebEnginePage::init()
{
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
    auto* page = new WebEnginePage(m_hooks, parent());
    // A window opened from another new window inherits that one's opener, so the address reported
    // stays the splash page's. If the opener is gone, acceptNavigationRequest passes an empty
    // address.
    page->m_opener = m_opener ? m_opener : QPointer<QWebEnginePage>(this);
    return page;
}

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    if (!m_hooks.navigate)
        return false;
    const QWebEnginePage* splashPage = m_acceptInPlace ? this : m_opener.data();
    const QUrl pageUrl = splashPage ? splashPage->url() : QUrl();
    return m_hooks.navigate(url, m_acceptInPlace, type == QWebEnginePage::NavigationTypeLinkClicked, pageUrl);
}
