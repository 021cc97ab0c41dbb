#pragma once
#include "splashweb/SplashWeb.h"

#include <QPointer>
#include <QWebEnginePage>

// The start splash's web page. The splash page itself (init() called) loads what the program lets it
// in place; every page it opens as a new window (a link with a target, a script's window open) is one
// of these without init(): it asks the program about its first navigation, which never loads there.
// New-window pages share the splash page's parent, so they go with the splash.
class WebEnginePage : public QWebEnginePage
{
    Q_OBJECT
public:
    WebEnginePage(const SplashWeb::Hooks& hooks, QObject* parent);

    // Marks the splash page itself: its navigations load in place.
    void init();
    bool acceptsInPlace() const { return m_acceptInPlace; }

    // JavaScript on (the page steers the splash through its title); plug-ins and windows
    // opened by scripts without a click off.
    static void applySafeSettings(QWebEngineSettings* settings);

protected:
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;

private:
    SplashWeb::Hooks m_hooks;
    bool m_acceptInPlace = false;
    // The splash page that opened this one (new-window pages only).
    QPointer<QWebEnginePage> m_opener;
};
