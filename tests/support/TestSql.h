#pragma once
// Header-only, so that only tests that use it need Qt's SQL module (through the store library).
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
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
    bool ok = q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    ok = ok && q.exec();
    // Said here, so that a test's failing step names the store's reason (a lock, say).
    if (!ok)
        qWarning("the store refused %s: %s", qPrintable(sql.left(60)), qPrintable(q.lastError().text()));
    return ok;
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
