#include "data/StoreWriteQueue.h"

#include "base/PlayerDaemonBase.h"
#include "data/Database.h"

#include <QDir>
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
    Item item;
    item.sql = sql;
    item.values = values;
    item.done = std::move(done);
    m_items.push_back(std::move(item));
    // Behind a write that waits for its retry, this one waits too.
    if (!m_retry.isActive())
        runPending();
}

StoreWriteQueue::Outcome StoreWriteQueue::execute(const QString& sql, const QVariantMap& values, int busyMs,
                                                  QString* errorText, int* changed)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    // A store that failed to open stays closed for the life of the process.
    if (!db.isOpen()) {
        *errorText = QStringLiteral("database not open");
        return Outcome::Dropped;
    }
    // Only these statements wait less than the store's other statements do.
    setBusyWait(db, busyMs);
    QSqlError error;
    {
        QSqlQuery q(db);
        bool ok = q.prepare(sql);
        if (ok) {
            for (auto it = values.constBegin(); it != values.constEnd(); ++it)
                q.bindValue(it.key(), it.value());
            ok = q.exec();
        }
        if (!ok)
            error = q.lastError();
        else if (changed)
            *changed = q.numRowsAffected();
    }
    setBusyWait(db, Database::busyTimeoutMs());
    if (!error.isValid())
        return Outcome::Written;
    *errorText = error.text().simplified();
    return passing(error) ? Outcome::Retry : Outcome::Dropped;
}

StoreWriteQueue::Outcome StoreWriteQueue::attempt(Item& item, int busyMs)
{
    QString error;
    const Outcome outcome = execute(item.sql, item.values, busyMs, &error, &item.changed);
    if (outcome == Outcome::Written) {
        if (item.deferred)
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL nachgeholt: ") + logText(item.sql));
    } else if (outcome == Outcome::Retry) {
        if (!item.deferred)
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL zurueckgestellt: ") + logText(item.sql)
                                       + QStringLiteral(" | ") + error);
        item.deferred = true;
    } else {
        PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + logText(item.sql) + QStringLiteral(" | ")
                                   + error);
    }
    return outcome;
}

void StoreWriteQueue::enqueue(const RecordingJournal::Entry& entry, std::function<void()> done, bool onlyIfChanged,
                              bool keepOnDisk)
{
    Item item;
    if (!RecordingJournal::statement(entry, &item.sql, &item.values))
        return;
    item.done = std::move(done);
    item.onlyIfChanged = onlyIfChanged;
    item.keepOnDisk = keepOnDisk;
    item.hasEntry = true;
    item.entry = entry;
    m_items.push_back(std::move(item));
    // Behind a write that waits, it waits too: on disk before the caller goes on.
    if (m_retry.isActive())
        journalWaiting();
    else
        runPending();
}

void StoreWriteQueue::journalWaiting()
{
    if (!RecordingJournal::enabled())
        return;
    for (Item& item : m_items) {
        if (!item.hasEntry || item.journalled || !item.keepOnDisk)
            continue;
        // Not written to disk: the adoption of files by name is what is left.
        if (!RecordingJournal::append(item.entry))
            return;
        item.journalled = true;
        PlayerDaemonBase::AddToLog(QStringLiteral("aufnahme %1: %2 wartet im Journal %3")
                                       .arg(item.entry.id, item.entry.describe(), RecordingJournal::filePath()));
    }
}

void StoreWriteQueue::settleJournal(const Item& item, Outcome outcome)
{
    if (!item.hasEntry)
        return;
    if (item.journalled)
        RecordingJournal::strike({item.entry.key()});
    if (outcome != Outcome::Written)
        return;
    if (item.fromJournal)
        PlayerDaemonBase::AddToLog(
            QStringLiteral("aufnahme %1: %2 aus dem Journal nachgetragen").arg(item.entry.id, item.entry.describe()));
    // The row has its end: what was noted about it until then is done with.
    if (item.entry.isFinal())
        RecordingJournal::strikeNotes(item.entry.id);
}

int StoreWriteQueue::takeOverJournal()
{
    QSet<QString> known;
    for (const Item& item : m_items)
        if (item.journalled)
            known.insert(item.entry.key());
    std::deque<Item> left;
    for (const RecordingJournal::Entry& entry : RecordingJournal::pending()) {
        if (entry.isNote() || known.contains(entry.key()))
            continue;
        Item item;
        if (!RecordingJournal::statement(entry, &item.sql, &item.values))
            continue;
        item.hasEntry = true;
        item.entry = entry;
        item.journalled = true;
        item.fromJournal = true;
        left.push_back(std::move(item));
    }
    if (left.empty())
        return 0;
    PlayerDaemonBase::AddToLog(QStringLiteral("Journal %1: %2 Eintraege eines frueheren Recorders werden nachgetragen")
                                   .arg(RecordingJournal::filePath())
                                   .arg(left.size()));
    // Older than anything of this process's: written first. A write at the front that waits
    // for its retry keeps its place.
    const bool waiting = m_retry.isActive() && !m_items.empty();
    auto at = waiting ? m_items.begin() + 1 : m_items.begin();
    m_items.insert(at, std::make_move_iterator(left.begin()), std::make_move_iterator(left.end()));
    const int count = int(left.size());
    if (!m_retry.isActive())
        runPending();
    return count;
}

QList<RecordingJournal::Entry> StoreWriteQueue::writesWaiting(const QString& id) const
{
    QList<RecordingJournal::Entry> writes;
    const qlonglong row = id.toLongLong();
    for (const Item& item : m_items)
        if (item.hasEntry && item.entry.id.toLongLong() == row)
            writes << item.entry;
    return writes;
}

QSet<QString> StoreWriteQueue::filesWaiting() const
{
    QSet<QString> files;
    for (const Item& item : m_items)
        if (item.hasEntry && item.entry.op == QLatin1String("file"))
            files.insert(QDir::cleanPath(item.entry.file));
    return files;
}

QSet<QString> StoreWriteQueue::rowsWaitingForJournal() const
{
    QSet<QString> ids;
    for (const Item& item : m_items)
        if (item.fromJournal)
            ids.insert(QString::number(item.entry.id.toLongLong()));
    return ids;
}

QSet<QString> StoreWriteQueue::applyJournal(int busyMs)
{
    QSet<QString> waiting;
    const QList<RecordingJournal::Entry> entries = RecordingJournal::pending();
    bool stopped = false;
    for (const RecordingJournal::Entry& entry : entries) {
        Item item;
        if (entry.isNote() || !RecordingJournal::statement(entry, &item.sql, &item.values))
            continue;
        if (!stopped) {
            item.hasEntry = true;
            item.entry = entry;
            item.journalled = true;
            item.fromJournal = true;
            QString error;
            const Outcome outcome = execute(item.sql, item.values, busyMs, &error);
            if (outcome != Outcome::Retry) {
                if (outcome == Outcome::Dropped)
                    PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + logText(item.sql)
                                               + QStringLiteral(" | ") + error);
                settleJournal(item, outcome);
                continue;
            }
            // In order: nothing after a write that waits goes before it.
            stopped = true;
        }
        waiting.insert(QString::number(entry.id.toLongLong()));
    }
    return waiting;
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
            journalWaiting();
            return;
        }
        m_retryMs = 0;
        std::function<void()> done = std::move(m_items.front().done);
        const bool announce = !m_items.front().onlyIfChanged || m_items.front().changed > 0;
        settleJournal(m_items.front(), outcome);
        m_items.pop_front();
        // A dropped write announces nothing: it did not happen.
        if (outcome == Outcome::Written && done && announce)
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
        const bool announce = !m_items.front().onlyIfChanged || m_items.front().changed > 0;
        settleJournal(m_items.front(), outcome);
        m_items.pop_front();
        if (outcome == Outcome::Written && done && announce)
            done();
    }
    journalWaiting();
    for (const Item& item : m_items) {
        // The next recorder writes it from the journal.
        if (item.journalled)
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL im Journal fuer den naechsten Recorder: ")
                                       + logText(item.sql));
        else
            PlayerDaemonBase::AddToLog(QStringLiteral("SQL verloren: ") + logText(item.sql));
    }
    const int left = int(m_items.size());
    m_items.clear();
    return left;
}
