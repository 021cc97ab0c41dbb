#pragma once
// Header-only, so that only tests that use it need Qt's SQL module (through the store library).
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Short statements on the store's default connection, for tests that prepare or check rows.
// A test thread reads on a connection of its own.
namespace TestSql {
// The first column of the first row; an invalid value when the query fails or finds nothing.
inline QVariant scalar(const QString& sql, const QVariantList& values = {},
                       const QSqlDatabase& db = QSqlDatabase::database())
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

inline bool exec(const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// Rows of a table, optionally "where ..." with bound values; 0 when the query fails.
inline int count(const QString& table, const QString& where = QString(), const QVariantList& values = {})
{
    return scalar(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : " where " + where),
                  values)
        .toInt();
}

// A time in the store's text form "yyyyMMddhhmmss".
inline QDateTime at(const QString& digits)
{
    return QDateTime::fromString(digits, QStringLiteral("yyyyMMddhhmmss"));
}
}
