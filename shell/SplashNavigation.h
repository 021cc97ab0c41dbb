#pragma once
#include <QString>
#include <QUrl>

// Where a navigation of the start splash's page goes. The splash page and its own in-page
// navigations load; a page the splash opens as a new window never loads: a "dazivid" link
// becomes a command for the window (only when the user clicked it on a portal page), a web
// address goes to the browser, anything else goes nowhere.
class SplashNavigation
{
public:
    enum class Action
    {
        Load,
        HandOff,
        Browser,
        Drop
    };
    struct Decision
    {
        Action action = Action::Drop;
        QString command; // HandOff: the command text
    };

    // url: where the page wants to go; inPlace: the splash page itself (not a new window);
    // clicked: the user clicked a link; pageUrl: the splash page's current address.
    static Decision decide(const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl);

    // The link as text with its doubly encoded separators ("%257C", "%257c") back to "|".
    static QString commandText(const QUrl& url);
    // Whether a page address lies on the portal (scheme, host and port of the portal base).
    static bool onPortal(const QUrl& pageUrl);
};
