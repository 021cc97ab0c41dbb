#pragma once

#include <QString>

class QSqlQuery;

// The one way the core runs a statement: on failure it writes one line to the log with the
// statement's text and the driver's error. Bound values never reach the log (they may be
// private); the caller still decides what a failure means.
class SqlExec
{
public:
    // Runs a prepared statement.
    static bool run(QSqlQuery& q);
    // Runs a statement given as text (no values of the user's in it).
    static bool run(QSqlQuery& q, const QString& sql);
};
