#pragma once
#include <QString>
#include <QVariant>

// One value read from the store on the default connection, every value bound.
class SqlValue
{
public:
    // The first column of the first row; invalid when the statement fails or finds nothing.
    static QVariant first(const QString& sql, const QString& placeholder, const QVariant& value);
};
