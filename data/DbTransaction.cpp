/*
 * Guards a write transaction on the default connection for the length of a scope. A thread's
 * outermost guard takes the write lock with BEGIN IMMEDIATE, and guards inside it become
 * savepoints; thread-local variables tell them which they are. Callers check active() before
 * writing, and a guard that is not committed rolls back when destroyed. Guards must therefore end
 * on their own thread, innermost first.
 */
#include "data/DbTransaction.h"

#include "data/Database.h"
#include "data/SqlExec.h"
#include "data/StoreBusy.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {
thread_local int tDepth = 0;
thread_local bool tOuterActive = false;
thread_local bool tOuterBusy = false;

QSqlDatabase defaultDb()
{
    return QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
}

bool run(const QString& sql)
{
    QSqlDatabase db = defaultDb();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return SqlExec::run(q, sql);
}

void setBusyWait(int ms)
{
    QSqlQuery q(defaultDb());
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms));
}

// SQLITE_BUSY or SQLITE_LOCKED, extended codes included.
bool isBusy(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 || code == 6);
}

QString savepoint(int level)
{
    return QStringLiteral("halvana_tx_%1").arg(level);
}
}

DbTransaction::DbTransaction()
{
    // The outermost guard gets level 0, the next one 1. The depth is counted even if nothing
    // begins, because the destructor lowers it in any case.
    m_level = tDepth++;
    if (m_level > 0) {
        begin(false);
        return;
    }
    if (!defaultDb().isOpen())
        return;
    const int waitMs = StoreBusy::lockWaitMs();
    if (waitMs != Database::busyTimeoutMs()) {
        setBusyWait(waitMs);
        m_shortWait = true;
    }
    begin(m_shortWait);
    if (m_active)
        StoreBusy::ended();
    else if (m_busy)
        StoreBusy::met();
}

// busyMs matters only for an outermost guard; a nested one has no lock of its own to wait for.
DbTransaction::DbTransaction(int busyMs)
{
    m_level = tDepth++;
    if (m_level == 0) {
        if (!defaultDb().isOpen())
            return;
        setBusyWait(busyMs);
        m_shortWait = true;
    }
    // Busy is expected here: the caller comes back later.
    begin(true);
}

void DbTransaction::begin(bool expectBusy)
{
    if (m_level > 0) {
        // Inside a guard that holds nothing there is nothing to keep a part of.
        m_busy = tOuterBusy;
        if (tOuterActive)
            m_active = run(QStringLiteral("SAVEPOINT ") + savepoint(m_level));
        return;
    }
    QSqlQuery q(defaultDb());
    const QString sql = QStringLiteral("BEGIN IMMEDIATE");
    m_active = expectBusy ? q.exec(sql) : SqlExec::run(q, sql);
    m_busy = !m_active && isBusy(q.lastError());
    tOuterActive = m_active;
    tOuterBusy = m_busy;
}

DbTransaction::~DbTransaction()
{
    if (!m_done)
        rollback();
    endShortWait();
    --tDepth;
    if (m_level == 0) {
        tOuterActive = false;
        tOuterBusy = false;
    }
}

// A second call repeats the first result. For a nested guard, true means only that its savepoint
// was merged; the outermost commit still decides. A failed COMMIT can leave the transaction open,
// hence the ROLLBACK after it.
bool DbTransaction::commit()
{
    if (m_done)
        return m_committed;
    m_done = true;
    if (!m_active)
        m_committed = false;
    else if (m_level > 0)
        m_committed = run(QStringLiteral("RELEASE ") + savepoint(m_level));
    else if (run(QStringLiteral("COMMIT")))
        m_committed = true;
    else
        run(QStringLiteral("ROLLBACK"));
    endShortWait();
    return m_committed;
}

void DbTransaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_active)
        return;
    if (m_level > 0) {
        // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE has to remove it.
        run(QStringLiteral("ROLLBACK TO ") + savepoint(m_level));
        run(QStringLiteral("RELEASE ") + savepoint(m_level));
    } else {
        run(QStringLiteral("ROLLBACK"));
    }
    endShortWait();
}

// The timeout belongs to the connection, so it must be restored for later statements; the flag
// makes repeated calls harmless.
void DbTransaction::endShortWait()
{
    if (!m_shortWait)
        return;
    m_shortWait = false;
    setBusyWait(Database::busyTimeoutMs());
}
