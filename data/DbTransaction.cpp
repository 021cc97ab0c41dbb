#include "data/DbTransaction.h"

#include "data/SqlExec.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
thread_local int tDepth = 0;

bool run(const char* sql)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return SqlExec::run(q, QLatin1String(sql));
}
}

DbTransaction::DbTransaction()
{
    m_outer = (tDepth++ == 0);
    if (m_outer)
        m_active = run("BEGIN IMMEDIATE");
}

DbTransaction::~DbTransaction()
{
    if (!m_done)
        commit();
    --tDepth;
}

bool DbTransaction::commit()
{
    if (m_done)
        return true;
    m_done = true;
    if (!m_outer || !m_active)
        return true; // the outer guard commits; without a lock each statement stood alone
    if (run("COMMIT"))
        return true;
    run("ROLLBACK");
    return false;
}

void DbTransaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (m_outer && m_active)
        run("ROLLBACK");
}
