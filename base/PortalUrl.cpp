/*
 * Chooses the portal's base URL once and builds the portal addresses from it. The first base()
 * call weighs the environment's override against the build's default and caches the result under a
 * mutex. The address builders then change only the copy they get back, so they need no lock of
 * their own. After reset() the next base() call reads the environment again.
 */
#include "base/PortalUrl.h"

#include <QHostAddress>
#include <QMutex>

#include <cstdio>

#ifndef HALVANA_PORTAL_URL_DEFAULT
#define HALVANA_PORTAL_URL_DEFAULT "https://portal.halvana.invalid"
#endif

namespace {
// Guards gBase. An invalid gBase means that nothing has been chosen yet.
QMutex gMutex;
QUrl gBase;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

QUrl stripTrailingSlash(QUrl url)
{
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}
}

QString PortalUrl::buildDefault()
{
    return QStringLiteral(HALVANA_PORTAL_URL_DEFAULT);
}

bool PortalUrl::acceptableOverride(const QString& text, QString* reason)
{
    const QUrl url(text, QUrl::StrictMode);
    // A text can parse as a URL and still have no host, as a bare path does.
    if (!url.isValid() || url.host().isEmpty()) {
        if (reason)
            *reason = QStringLiteral("not a valid URL");
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return true;
        if (reason)
            *reason = QStringLiteral("plain http is accepted only for a loopback host");
        return false;
    }
    if (reason)
        *reason = QStringLiteral("only https (or http on loopback) is accepted");
    return false;
}

void PortalUrl::reset()
{
    QMutexLocker lock(&gMutex);
    gBase = QUrl();
}

QUrl PortalUrl::base()
{
    QMutexLocker lock(&gMutex);
    if (gBase.isValid())
        return gBase;
    QUrl chosen(buildDefault());
    const QString env = QString::fromLocal8Bit(qgetenv("HALVANA_PORTAL_URL")).trimmed();
    if (!env.isEmpty()) {
        QString reason;
        if (acceptableOverride(env, &reason))
            chosen = QUrl(env);
        else
            fprintf(stderr, "HALVANA_PORTAL_URL ignored (%s): %s; using %s\n", qPrintable(reason), qPrintable(env),
                    qPrintable(chosen.toString()));
    }
    // Caches the choice, default or override, so a later change of the environment has no effect
    // until reset().
    gBase = stripTrailingSlash(chosen);
    return gBase;
}

QUrl PortalUrl::webInterface()
{
    QUrl u = base();
    u.setPath(u.path() + QStringLiteral("/interfaces/kalvoro_mobile_interface.json"));
    return u;
}

QUrl PortalUrl::scannerInterface()
{
    QUrl u = base();
    u.setPath(u.path() + QStringLiteral("/interfaces/scanner_interface"));
    return u;
}

QString PortalUrl::kickMeTo(const QString& site)
{
    return base().toString() + QStringLiteral("/kick_me_to?site=") + site;
}

QUrl PortalUrl::page(const QString& path, const QUrlQuery& query)
{
    QUrl u = base();
    u.setPath(u.path() + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
    if (!query.isEmpty())
        u.setQuery(query);
    return u;
}

QString PortalUrl::resolve(const QString& pathOrUrl)
{
    const QUrl u(pathOrUrl);
    // A text with a scheme of its own is returned unchanged, whatever the scheme.
    if (!u.scheme().isEmpty())
        return pathOrUrl;
    return base()
        .resolved(QUrl(pathOrUrl.startsWith(QLatin1Char('/')) ? pathOrUrl : QLatin1Char('/') + pathOrUrl))
        .toString();
}
