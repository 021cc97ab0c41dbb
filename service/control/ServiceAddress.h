#pragma once
#include <QString>

// Where a service of this user listens: a socket in the user's private runtime folder named
// "<encoded name>.<login>".
class ServiceAddress
{
public:
    // The name in lower case with everything but a-z and 0-9 left out ("My Svc 2!" -> "mysvc2").
    static QString encodedName(const QString& serviceName);
    // The user name of the real user id, empty when the user database has none.
    static QString loginName();
    static QString socketPath(const QString& serviceName);
};
