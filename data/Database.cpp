#include "data/Database.h"

#include "base/AppHooks.h"
#include "base/Places.h"
#include "base/PlayerDaemonBase.h"
#include "data/SecretSettings.h"
#include "data/SqlExec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Database* Database::s_database_instance = nullptr;

namespace {
int gBusyTimeoutMs = 5000;
int gSetupWaitMs = -1;

// The file and its WAL companions are the user's alone.
void restrictToOwner(const QString& path)
{
    for (const QString& p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        const QByteArray native = QFile::encodeName(p);
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::chmod(native.constData(), S_IRUSR | S_IWUSR);
    }
}

// Switching a new file to WAL takes a lock that SQLite does not wait for: while another
// process is doing the same, the pragma fails with "database is locked" at once. Retry it for
// as long as the busy timeout would have waited.
bool enableWal(QSqlQuery& q)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Busy is expected here while another process opens the file; the caller reports the last error.
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return true;
        const QString code = q.lastError().nativeErrorCode();
        const bool busy = code == QLatin1String("5") || code == QLatin1String("6");
        // The recorder's start waits only its setup's wait: the open is tried again later.
        const int limitMs = Database::setupWaitMs() >= 0 ? Database::setupWaitMs() : gBusyTimeoutMs;
        if (!busy || waited.elapsed() >= limitMs)
            return false;
        q.finish();
        QThread::msleep(20);
    }
}

void createPrivateFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}
}

Database* Database::instance()
{
    if (!s_database_instance)
        new Database(); // sets s_database_instance before it opens the file
    return s_database_instance;
}

void Database::destroyInstance()
{
    delete s_database_instance;
    SecretSettings::reset();
}

bool Database::isOpen()
{
    return s_database_instance && s_database_instance->m_db.isOpen();
}

bool Database::isReady()
{
    return isOpen() && s_database_instance->m_tablesMade && s_database_instance->m_secretsMoved;
}

void Database::setSetupWaitMs(int ms)
{
    gSetupWaitMs = ms;
}

int Database::setupWaitMs()
{
    return gSetupWaitMs >= 0 ? qMin(gSetupWaitMs, gBusyTimeoutMs) : -1;
}

QString Database::databaseFilePath()
{
    return Places::databasePath();
}

int Database::busyTimeoutMs()
{
    return gBusyTimeoutMs;
}

void Database::setBusyTimeoutMs(int ms)
{
    gBusyTimeoutMs = qMax(0, ms);
}

Database::Database()
{
    s_database_instance = this;
    finishOpening();
}

bool Database::finishOpening()
{
    if (!m_db.isOpen()) {
        const bool failedBefore = !m_openError.isEmpty();
        if (!openFile())
            return false;
        if (failedBefore)
            PlayerDaemonBase::AddToLog(QStringLiteral("DB: jetzt geoeffnet ") + databaseFilePath());
        m_openError.clear();
    }
    if (!m_secretsLoaded) {
        m_secretsLoaded = true;
        SecretSettings::load();
    }
    return setUpFile();
}

bool Database::setUpFile()
{
    if (!m_tablesMade)
        m_tablesMade = createTables();
    if (m_tablesMade && !m_secretsMoved)
        m_secretsMoved = moveSecretsOutOfSettings();
    return m_tablesMade && m_secretsMoved;
}

Database::~Database()
{
    if (s_database_instance == this)
        s_database_instance = nullptr;
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool Database::openFile()
{
    const QString connection = QLatin1String(QSqlDatabase::defaultConnection);
    m_db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    const QString path = databaseFilePath(); // the data folder is made (0700) with all parents
    createPrivateFile(path);
    m_db.setDatabaseName(path);
    // Both processes write the file: wait for the other's lock instead of failing at once.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(gBusyTimeoutMs));

    QString error;
    if (!m_db.open()) {
        error = m_db.lastError().text();
    } else {
        QSqlQuery q(m_db);
        // Fails on a file that is no database, so it counts as a failed open.
        if (!enableWal(q))
            error = q.lastError().text();
        else {
            SqlExec::run(q, QStringLiteral("PRAGMA synchronous=NORMAL"));
            SqlExec::run(q, QStringLiteral("PRAGMA busy_timeout=%1").arg(gBusyTimeoutMs));
            // Deleted rows (passwords moved out) leave no bytes behind in the file.
            SqlExec::run(q, QStringLiteral("PRAGMA secure_delete=ON"));
        }
        q.finish();
        if (!error.isEmpty())
            m_db.close();
    }
    if (!error.isEmpty()) {
        const QString text = QStringLiteral("DB: fehler ") + path + QLatin1Char(' ') + error;
        // The recorder tries again at every pass of its loop: the same failure is told once.
        if (text != m_openError) {
            const bool first = m_openError.isEmpty();
            m_openError = text;
            PlayerDaemonBase::AddToLog(text);
            fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            // Only the window shows it; the recorder has just its log.
            if (first)
                AppHooks::instance()->showMessage(QStringLiteral("Datenbank"), text, 0, 0);
        }
        return false;
    }
    restrictToOwner(path);
    return true;
}

void Database::alterTables() { }

void Database::EQSettingsChanged() { }
