/*
 * Runs one statement with a single bound value and returns column 0 of its first row. An invalid
 * QVariant means that preparing or running it failed, or that no row matched.
 */
#include "models/SqlValue.h"

#include <QSqlQuery>

QVariant SqlValue::first(const QString& sql, const QString& placeholder, const QVariant& value)
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return QVariant();
    q.bindValue(placeholder, value);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}
