#include "data/SqlExec.h"

#include "base/PlayerDaemonBase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
void report(const QString& sql, const QSqlError& error)
{
    PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + sql.simplified() + QStringLiteral(" | ")
                               + error.text().simplified());
}
}

bool SqlExec::run(QSqlQuery& q)
{
    // A statement that could not be prepared keeps the driver's reason here; exec() would only
    // add a parameter count mismatch.
    const QSqlError pending = q.lastError();
    if (q.exec())
        return true;
    report(q.lastQuery(), pending.isValid() ? pending : q.lastError());
    return false;
}

bool SqlExec::run(QSqlQuery& q, const QString& sql)
{
    if (q.exec(sql))
        return true;
    report(sql, q.lastError());
    return false;
}
