#pragma once
// Header-only; a test that includes it links SQLite::SQLite3 (the library under Qt's driver).
#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

// Faults of the store's own connection around one episode (by its enclosure URL): its insert
// fails the next `statements` times it is tried, and after that the commit of the next
// `commits` transactions that insert it fails. The counts live outside the store, so a
// rolled-back transaction does not give a fault back.
namespace StoreFaults {
struct State
{
    QByteArray url;
    int statements = 0;
    int commits = 0;
    bool armed = false; // the open transaction carries the episode
    int failedStatements = 0;
    int failedCommits = 0;
};

inline State& state()
{
    static State s;
    return s;
}

inline sqlite3* handle()
{
    const QVariant v = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false).driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

inline void episodeSeen(sqlite3_context* context, int, sqlite3_value** argv)
{
    State& s = state();
    const char* url = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int fail = 0;
    if (url && s.url == url) {
        if (s.statements > 0) {
            --s.statements;
            ++s.failedStatements;
            fail = 1;
        } else if (s.commits > 0) {
            s.armed = true;
        }
    }
    sqlite3_result_int(context, fail);
}

inline int commitHook(void*)
{
    State& s = state();
    if (!s.armed)
        return 0;
    s.armed = false;
    --s.commits;
    ++s.failedCommits;
    return 1; // the COMMIT turns into a ROLLBACK and fails
}

// Until the store is closed.
inline bool install(const QString& url, int statements, int commits)
{
    sqlite3* db = handle();
    if (!db)
        return false;
    state() = State{url.toUtf8(), statements, commits};
    if (sqlite3_create_function(db, "halvana_test_fault", 1, SQLITE_UTF8, nullptr, episodeSeen, nullptr, nullptr)
        != SQLITE_OK)
        return false;
    sqlite3_commit_hook(db, commitHook, nullptr);
    QSqlQuery q;
    return q.exec(QStringLiteral("create temp trigger halvana_test_fault before insert on main.podcasts_folgen when "
                                 "halvana_test_fault(new.enclosure_url) begin select raise(abort, 'injected fault'); "
                                 "end"));
}
}
