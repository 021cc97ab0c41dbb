/*
 * Reads a single value by binding one placeholder, running the statement through SqlExec and
 * stepping to the first row.
 */
#include "data/SqlValue.h"

#include "data/SqlExec.h"

#include <QSqlQuery>

QVariant SqlValue::first(const QString& sql, const QString& placeholder, const QVariant& value)
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return QVariant();
    q.bindValue(placeholder, value);
    if (!SqlExec::run(q) || !q.next())
        return QVariant();
    return q.value(0);
}
