#include "data/StoreWriteQueue.h"

#include "base/PlayerDaemonBase.h"
#include "data/Database.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {
int gAttemptMs = 100;
int gFirstRetryMs = 250;
int gMaxRetryMs = 2000;
QPointer<StoreWriteQueue> gQueue;

// SQLite's primary result codes that pass: busy, locked, read-only, I/O error, disk full,
// cannot open, lock protocol.
bool passing(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok)
        return false;
    switch (code) {
    case 5:
    case 6:
    case 8:
    case 10:
    case 13:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

void setBusyWait(QSqlDatabase& db, int ms)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(ms));
}

QString logText(const QString& sql)
{
    return sql.simplified();
}
}

StoreWriteQueue::StoreWriteQueue(QObject* parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StoreWriteQueue::runPending);
}

StoreWriteQueue* StoreWriteQueue::instance()
{
    if (!gQueue)
        gQueue = new StoreWriteQueue(Database::instance());
    return gQueue;
}

int StoreWriteQueue::flushBeforeExit(int ms)
{
    return gQueue ? gQueue->flushFor(ms) : 0;
}

void StoreWriteQueue::setTimings(int attemptMs, int firstRetryMs, int maxRetryMs)
{
    gAttemptMs = qMax(0, attemptMs);
    gFirstRetryMs = qMax(1, firstRetryMs);
    gMaxRetryMs = qMax(gFirstRetryMs, maxRetryMs);
}

void StoreWriteQueue::enqueue(const QString& sql, const QVariantMap& values, std::function<void()> done)
{
    m_items.push_back(Item{sql, values, std::move(done)});
    // Behind a write that waits for its retry, this one waits too.
    if (!m_retry.isActive())
        runPending();
}

StoreWriteQueue::Outcome StoreWriteQueue::attempt(Item& item, int busyMs)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    // A store that failed to open stays closed for the life of the process.
    if (!db.isOpen()) {
        PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + logText(item.sql)
                                   + QStringLiteral(" | database not open"));
        return Outcome::Dropped;
    }
    // Only these statements wait less than the store's other statements do.
    setBusyWait(db, busyMs);
    QSqlError error;
    {
        QSqlQuery q(db);
        bool ok = q.prepare(item.sql);
        if (ok) {
            for (auto it = item.values.constBegin(); it != item.values.constEnd(); ++it)
                q.bindValue(it.key(), it.value());
            ok = q.exec();
        }
        if (!ok)
            error = q.lastError();
    }
    setBusyWait(db, Database::busyTimeoutMs());
    if (!error.isValid()) {
        if (item.deferred)
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL nachgeholt: ") + logText(item.sql));
        return Outcome::Written;
    }
    if (passing(error)) {
        if (!item.deferred)
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL zurueckgestellt: ") + logText(item.sql)
                                       + QStringLiteral(" | ") + error.text().simplified());
        item.deferred = true;
        return Outcome::Retry;
    }
    PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + logText(item.sql) + QStringLiteral(" | ")
                               + error.text().simplified());
    return Outcome::Dropped;
}

void StoreWriteQueue::runPending()
{
    // A done() that makes a new write lands here again: the loop below takes it up.
    if (m_running)
        return;
    m_running = true;
    while (!m_items.empty()) {
        const Outcome outcome = attempt(m_items.front(), gAttemptMs);
        if (outcome == Outcome::Retry) {
            m_retryMs = m_retryMs == 0 ? gFirstRetryMs : qMin(2 * m_retryMs, gMaxRetryMs);
            m_retry.start(m_retryMs);
            m_running = false;
            return;
        }
        m_retryMs = 0;
        std::function<void()> done = std::move(m_items.front().done);
        m_items.pop_front();
        // A dropped write announces nothing: it did not happen.
        if (outcome == Outcome::Written && done)
            done();
    }
    m_running = false;
    emit drained();
}

int StoreWriteQueue::flushFor(int ms)
{
    m_retry.stop();
    QElapsedTimer waited;
    waited.start();
    while (!m_items.empty()) {
        const int left = int(ms - waited.elapsed());
        if (left <= 0)
            break;
        const Outcome outcome = attempt(m_items.front(), qMin(left, Database::busyTimeoutMs()));
        if (outcome == Outcome::Retry) {
            QThread::msleep(100);
            continue;
        }
        std::function<void()> done = std::move(m_items.front().done);
        m_items.pop_front();
        if (outcome == Outcome::Written && done)
            done();
    }
    for (const Item& item : m_items)
        PlayerDaemonBase::AddToLog(QStringLiteral("SQL verloren: ") + logText(item.sql));
    const int left = int(m_items.size());
    m_items.clear();
    return left;
}
