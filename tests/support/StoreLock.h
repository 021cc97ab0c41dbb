#pragma once
// Header-only, so that only tests that use it need the store library.
#include "data/Database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Another connection to the store's file, as the other process would hold it: lock() takes the
// write lock (BEGIN EXCLUSIVE) until release(); readers go on meanwhile.
class StoreLock
{
public:
    explicit StoreLock(const QString& connection = QStringLiteral("halvana_test_lock"))
        : m_name(connection)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(Database::databaseFilePath());
        // Taking the lock must not wait for the store's own statements.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~StoreLock()
    {
        release();
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool lock()
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        m_locked = q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        return m_locked;
    }
    bool release()
    {
        if (!m_locked)
            return true;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        m_locked = !q.exec(QStringLiteral("COMMIT"));
        return !m_locked;
    }
    bool locked() const { return m_locked; }

private:
    QString m_name;
    bool m_locked = false;
};

// The store's own connection opened again read-only (writes fail as on a file that cannot be
// written), or read-write as the store opens it.
namespace StoreAccess {
inline bool reopen(bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    db.close();
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Database::busyTimeoutMs());
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    return db.open();
}
}
