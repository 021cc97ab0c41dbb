/*
 * Decides where a link of the splash page goes and returns that as a Decision; the caller acts on
 * it. The tests run in a fixed order: loading in place, then commands, then web addresses, and
 * what none of them takes keeps the default Drop.
 */
#include "shell/SplashNavigation.h"

#include "base/PortalUrl.h"
#include "kit/LinkOpener.h"

namespace {
// What the splash page may load in place: the web and the page's own inner documents.
bool loadsInPlace(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about")
           || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}
}

QString SplashNavigation::commandText(const QUrl& url)
{
    QString text = url.toString();
    // "|" encodes to %7C, and encoding its percent sign again gives %257C.
    text.replace(QLatin1String("%257C"), QLatin1String("|"));
    text.replace(QLatin1String("%257c"), QLatin1String("|"));
    return text;
}

bool SplashNavigation::onPortal(const QUrl& pageUrl)
{
    // Fills in the scheme's default port, so an https address with :443 equals one without a port.
    auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); };
    const QUrl portal = PortalUrl::base();
    return pageUrl.isValid() && !pageUrl.host().isEmpty()
           && pageUrl.scheme().compare(portal.scheme(), Qt::CaseInsensitive) == 0
           && pageUrl.host().compare(portal.host(), Qt::CaseInsensitive) == 0 && port(pageUrl) == port(portal);
}

SplashNavigation::Decision SplashNavigation::decide(const QUrl& url, bool inPlace, bool clicked, const QUrl& pageUrl)
{
    Decision decision;
    if (inPlace && loadsInPlace(url)) {
        decision.action = Action::Load;
        return decision;
    }
    const QString text = commandText(url);
    // Tested before the web address, so a command link that is refused is dropped and does not
    // open in the browser.
    if (text.contains(QLatin1String("dazivid"))) {
        // Commands plan recordings and subscribe podcasts: only the user's click on the portal's page.
        if (clicked && onPortal(pageUrl)) {
            decision.action = Action::HandOff;
            decision.command = text;
        }
        return decision;
    }
    if (LinkOpener::isWebUrl(url))
        decision.action = Action::Browser;
    return decision;
}
