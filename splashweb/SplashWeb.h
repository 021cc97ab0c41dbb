#pragma once
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QObject;
class QWidget;

// The start splash's web view, offered by the module libhalvana_splashweb.so, which alone links
// Qt WebEngine: the program loads it only when a splash shows, so the window (until then) and the
// recorder map no web engine. The program keeps every rule; the module's pages only ask.
class SplashWeb
{
public:
    struct Hooks
    {
        // Whether a navigation loads. inPlace: asked by the splash page itself (not by a page it
        // opened as a new window); clicked: a link the user clicked; pageUrl: the splash page's address.
        std::function<bool(const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl)> navigate;
        std::function<void(const QString& title)> titleChanged;
        // The page's process ended (crashed, killed).
        std::function<void()> processEnded;
    };

    virtual ~SplashWeb() = default;

    // A web view (a QWebEngineView) in parent, loading nothing yet. Its page and every page it opens
    // as a new window are children of pageOwner: delete the view first, then pageOwner.
    virtual QWidget* createView(QWidget* parent, QObject* pageOwner, const Hooks& hooks) = 0;
    virtual void load(QWidget* view, const QUrl& url) = 0;
};

// Bumped with every change above, so that an older module fails to load instead of misbehaving.
#define HALVANA_SPLASHWEB_IID "de.halvana.SplashWeb/1"
Q_DECLARE_INTERFACE(SplashWeb, HALVANA_SPLASHWEB_IID)
