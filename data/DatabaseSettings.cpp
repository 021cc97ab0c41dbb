/*
 * Reads and writes single settings by key. SecretSettings decides first whether a key is its own;
 * other keys live as text in the sys_val table.
 */
#include "data/Database.h"

#include "data/DbTransaction.h"
#include "data/SecretSettings.h"
#include "data/SqlExec.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// The false keeps Qt from opening a closed connection here, so callers check isOpen() themselves.
QSqlDatabase connection()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}
}

bool Database::SetDBSettings(const QString& key, const QString& value)
{
    if (SecretSettings::isSecret(key)) {
        SecretSettings::setValue(key, value);
        return true;
    }
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return false;
    DbTransaction tx;
    if (!tx.active())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update sys_val set value=:value where key=:key"));
    q.bindValue(QStringLiteral(":key"), key);
    q.bindValue(QStringLiteral(":value"), value);
    if (!SqlExec::run(q))
        return false;
    // sys_val has no unique key to build an upsert on, so the insert follows only when the update
    // met no row. The shared transaction keeps another process from inserting the same key in
    // between.
    if (q.numRowsAffected() != 0)
        return tx.commit();
    q.prepare(QStringLiteral("insert into sys_val (key,value) values(:key,:value)"));
    q.bindValue(QStringLiteral(":key"), key);
    q.bindValue(QStringLiteral(":value"), value);
    const bool ok = SqlExec::run(q);
    return tx.commit() && ok;
}

QString Database::GetDBSettings(const QString& key)
{
    if (SecretSettings::isSecret(key))
        return SecretSettings::value(key);
    QSqlDatabase db = connection();
    if (!db.isOpen())
        return QString();
    QSqlQuery q(db);
    // If a key has several rows, the loop ends on the newest; without any row the result is a null
    // string.
    q.prepare(QStringLiteral("select value from sys_val where key=:key order by rowid"));
    q.bindValue(QStringLiteral(":key"), key);
    QString result;
    if (!SqlExec::run(q))
        return result;
    while (q.next())
        result = q.value(0).toString();
    return result;
}

bool Database::SetDBSettingsBool(const QString& key, bool value)
{
    return SetDBSettings(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
