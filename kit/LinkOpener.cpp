/*
 * Checks a target and passes it to one shared opener, either the installed handler or the desktop.
 * Portal pages go through openUrl() and its web check; folders have their own check and go
 * straight to hand(), since their file URLs would fail the web one. The result is false when the
 * target is refused or the opener reports failure.
 */
#include "kit/LinkOpener.h"

#include "base/PortalUrl.h"
#include "kit/errorPopup.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

namespace {
Q_LOGGING_CATEGORY(lcLinks, "halvana.links")

LinkOpener::Handler& handler()
{
    static LinkOpener::Handler h;
    return h;
}

bool hand(const QUrl& url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}
}

bool LinkOpener::isWebUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // A URL such as https:page has an accepted scheme but no host, so it is refused.
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool LinkOpener::openUrl(const QUrl& url)
{
    if (!isWebUrl(url)) {
        qCWarning(lcLinks) << "link refused (only http/https with a host):" << url.toDisplayString();
        return false;
    }
    return hand(url);
}

bool LinkOpener::openUrlFor(QWidget* parent, const QUrl& url)
{
    if (openUrl(url))
        return true;
    qCWarning(lcLinks) << "link not opened:" << url.toDisplayString();
    if (parent)
        new errorPopup(parent->window(),
                       QObject::tr("Die Seite konnte nicht geoeffnet werden.\nIst ein Webbrowser eingerichtet?"));
    return false;
}

bool LinkOpener::openFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) {
        qCWarning(lcLinks) << "folder refused (not an existing directory):" << path;
        return false;
    }
    // Made absolute first, because a relative path would not give a complete file URL.
    return hand(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool LinkOpener::openPortalPage(const QString& path)
{
    return openUrl(PortalUrl::page(path));
}

void LinkOpener::setHandler(Handler h)
{
    handler() = std::move(h);
}
