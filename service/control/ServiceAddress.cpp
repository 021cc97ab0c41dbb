/*
 * Builds a service's socket path from the runtime folder, the reduced service name and the login
 * name.
 */
#include "service/control/ServiceAddress.h"

#include "base/Places.h"

#include <pwd.h>
#include <unistd.h>

QString ServiceAddress::encodedName(const QString& serviceName)
{
    QString encoded;
    // Characters are dropped, not replaced, so different names can share one result: "My-Svc" and
    // "mysvc" both give "mysvc".
    for (const QChar c : serviceName.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            encoded += c;
    }
    return encoded;
}

QString ServiceAddress::loginName()
{
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString ServiceAddress::socketPath(const QString& serviceName)
{
    return Places::runtimeFolder() + QLatin1Char('/') + encodedName(serviceName) + QLatin1Char('.') + loginName();
}
