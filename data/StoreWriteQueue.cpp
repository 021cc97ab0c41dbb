#include "data/StoreWriteQueue.h"

#include "base/Clock.h"
#include "base/PlayerDaemonBase.h"
#include "data/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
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
    enqueue(sql, values, std::move(done), {});
}

void StoreWriteQueue::enqueue(const QString& sql, const QVariantMap& values, std::function<void()> done,
                              std::function<void()> dropped)
{
    Item item;
    item.sql = sql;
    item.values = values;
    item.done = std::move(done);
    item.dropped = std::move(dropped);
    m_items.push_back(std::move(item));
    // Behind a write that waits for its retry, this one waits too.
    if (!m_retry.isActive())
        runPending();
}

StoreWriteQueue::Outcome StoreWriteQueue::execute(const QString& sql, const QVariantMap& values, int busyMs,
                                                  QString* errorText, int* changed)
{
    QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    // A store that is not open yet may open later (the recorder opens it again at every pass):
    // the write waits for it.
    if (!db.isOpen()) {
        *errorText = QStringLiteral("database not open");
        return Outcome::Retry;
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

bool StoreWriteQueue::itemFor(const RecordingJournal::Entry& entry, Item* item)
{
    if (!RecordingJournal::statement(entry, &item->sql, &item->values))
        return false;
    item->hasEntry = true;
    item->entry = entry;
    return true;
}

void StoreWriteQueue::enqueue(const RecordingJournal::Entry& entry, std::function<void()> done, bool onlyIfChanged,
                              bool keepOnDisk)
{
    Item item;
    if (!itemFor(entry, &item)) {
        PlayerDaemonBase::AddToLog(
            QStringLiteral("aufnahme %1: unsinniger Eintrag verworfen: %2").arg(entry.id, entry.describe()));
        return;
    }
    // The same write of the row waiting already: it is written once and journalled once. Applied
    // again after it, it would change nothing, unless a write between put the row back where it
    // applies (running from the plan, back to the plan): then it stays a write of its own.
    const qlonglong row = entry.id.toLongLong();
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (!it->hasEntry || it->entry.id.toLongLong() != row)
            continue;
        if (it->sql != item.sql || it->values != item.values) {
            if (it->entry.op == QLatin1String("running") || it->entry.op == QLatin1String("toPlan"))
                break;
            continue;
        }
        // A repeat changes no row: what waits for a change is told nothing.
        if (done && !onlyIfChanged)
            it->alsoDone.push_back(std::move(done));
        if (keepOnDisk && !it->keepOnDisk) {
            it->keepOnDisk = true;
            if (m_retry.isActive())
                journalWaiting();
        }
        return;
    }
    item.done = std::move(done);
    item.onlyIfChanged = onlyIfChanged;
    item.keepOnDisk = keepOnDisk;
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

void StoreWriteQueue::Strikes::apply()
{
    RecordingJournal::strike(keys, endedRows);
    keys.clear();
    endedRows.clear();
}

void StoreWriteQueue::settleJournal(const Item& item, Outcome outcome, Strikes* strikes)
{
    if (!item.hasEntry)
        return;
    if (item.journalled)
        strikes->keys << item.entry.key();
    if (outcome != Outcome::Written)
        return;
    // Only what changed the row was carried over; a write the row had already, or that found it
    // standing otherwise (ended, deleted), did nothing.
    if (item.fromJournal && item.changed > 0)
        PlayerDaemonBase::AddToLog(
            QStringLiteral("aufnahme %1: %2 aus dem Journal nachgetragen").arg(item.entry.id, item.entry.describe()));
    // The row has its end: what was noted about it until then is done with.
    if (item.entry.isFinal())
        strikes->endedRows.insert(QString::number(item.entry.id.toLongLong()));
}

std::deque<StoreWriteQueue::Item> StoreWriteQueue::journalItems(const FileCheck& fileCheck, const QSet<QString>& known,
                                                                QList<RecordingJournal::Entry>* held,
                                                                QHash<QString, HoldStart>* holds)
{
    // Logged once per process: a write held for hours is seen at every pass.
    static QMutex heldLoggedMutex;
    static QSet<QString> heldLogged;
    std::deque<Item> items;
    Strikes refused;
    QHash<QString, qint64> toNote;
    QHash<QString, HoldStart> stillHeld;
    QSet<qlonglong> heldRows;
    const qint64 steadyNow = Clock::steadyMs();
    for (RecordingJournal::Entry entry : RecordingJournal::takeUp()) {
        if (entry.isNote() || known.contains(entry.key()))
            continue;
        const qlonglong row = entry.id.toLongLong();
        // In order: nothing of a row goes before its write that waits.
        if (heldRows.contains(row)) {
            held->append(entry);
            continue;
        }
        if (entry.op == QLatin1String("file")) {
            FileVerdict verdict = fileCheck ? fileCheck(entry) : FileVerdict::Refuse;
            // A hold beyond what a recorder notes is none of ours: it starts again.
            qint64 heldFor = entry.heldMs <= HoldFileMs ? entry.heldMs : 0;
            if (holds && verdict == FileVerdict::Later) {
                HoldStart start = holds->value(entry.key(), HoldStart{heldFor, steadyNow});
                heldFor = start.before + (steadyNow - start.since);
                if (heldFor <= HoldFileMs) {
                    stillHeld.insert(entry.key(), start);
                    if (heldFor - entry.heldMs >= HoldNoteStepMs)
                        toNote.insert(entry.key(), heldFor);
                }
            }
            const bool expired = heldFor > HoldFileMs;
            if (verdict == FileVerdict::Later && !expired) {
                bool first = false;
                {
                    QMutexLocker lock(&heldLoggedMutex);
                    first = !heldLogged.contains(entry.key());
                    heldLogged.insert(entry.key());
                }
                if (first)
                    PlayerDaemonBase::AddToLog(
                        QStringLiteral("aufnahme %1: %2 bleibt im Journal, die Datei ist noch nicht zu pruefen")
                            .arg(entry.id, entry.describe()));
                heldRows.insert(row);
                held->append(entry);
                continue;
            }
            if (verdict != FileVerdict::Take) {
                // Not a file the recording made: it gets no row, and a later delete never takes it.
                PlayerDaemonBase::AddToLog(
                    QStringLiteral("aufnahme %1: %2 aus dem Journal abgelehnt, keine Datei der Aufnahme%3")
                        .arg(entry.id, entry.describe(),
                             verdict == FileVerdict::Later ? QStringLiteral(" (seit einem Tag nicht zu pruefen)")
                                                           : QString()));
                refused.keys << entry.key();
                continue;
            }
        }
        Item item;
        if (!itemFor(entry, &item))
            continue;
        item.journalled = true;
        item.fromJournal = true;
        items.push_back(std::move(item));
    }
    refused.apply();
    RecordingJournal::noteHeld(toNote);
    // What is no longer held starts afresh should it be held again.
    if (holds)
        *holds = stillHeld;
    return items;
}

int StoreWriteQueue::takeOverJournal(const FileCheck& fileCheck)
{
    // Its rows are judged by what the store says of them: nothing is taken up before it is open.
    if (!Database::isOpen())
        return -1;
    QSet<QString> known;
    for (const Item& item : m_items)
        if (item.journalled)
            known.insert(item.entry.key());
    m_held.clear();
    std::deque<Item> left = journalItems(fileCheck, known, &m_held, &m_holds);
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
    for (const RecordingJournal::Entry& entry : m_held)
        if (entry.id.toLongLong() == row)
            writes << entry;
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
    for (const RecordingJournal::Entry& entry : m_held)
        if (entry.op == QLatin1String("file"))
            files.insert(QDir::cleanPath(entry.file));
    return files;
}

QSet<QString> StoreWriteQueue::rowsWaitingForJournal() const
{
    QSet<QString> ids;
    for (const Item& item : m_items)
        if (item.fromJournal)
            ids.insert(QString::number(item.entry.id.toLongLong()));
    return ids + rowsHeldInJournal();
}

QSet<QString> StoreWriteQueue::rowsHeldInJournal() const
{
    QSet<QString> ids;
    for (const RecordingJournal::Entry& entry : m_held)
        ids.insert(QString::number(entry.id.toLongLong()));
    return ids;
}

QSet<QString> StoreWriteQueue::applyJournal(int busyMs, const FileCheck& fileCheck)
{
    QSet<QString> waiting;
    // Kept for a store that opens: every row with writes there waits for them.
    if (!Database::isOpen()) {
        for (const RecordingJournal::Entry& entry : RecordingJournal::pending())
            if (!entry.isNote())
                waiting.insert(QString::number(entry.id.toLongLong()));
        return waiting;
    }
    QList<RecordingJournal::Entry> held;
    std::deque<Item> items = journalItems(fileCheck, {}, &held, nullptr);
    for (const RecordingJournal::Entry& entry : qAsConst(held))
        waiting.insert(QString::number(entry.id.toLongLong()));
    Strikes strikes;
    bool stopped = false;
    for (Item& item : items) {
        if (!stopped) {
            QString error;
            const Outcome outcome = execute(item.sql, item.values, busyMs, &error, &item.changed);
            if (outcome != Outcome::Retry) {
                if (outcome == Outcome::Dropped)
                    PlayerDaemonBase::AddToLog(QStringLiteral("SQL fehlgeschlagen: ") + logText(item.sql)
                                               + QStringLiteral(" | ") + error);
                settleJournal(item, outcome, &strikes);
                continue;
            }
            // In order: nothing after a write that waits goes before it.
            stopped = true;
        }
        waiting.insert(QString::number(item.entry.id.toLongLong()));
    }
    strikes.apply();
    return waiting;
}

void StoreWriteQueue::popFront(Outcome outcome, Strikes* strikes)
{
    Item& front = m_items.front();
    std::function<void()> done = std::move(front.done);
    std::function<void()> dropped = std::move(front.dropped);
    std::vector<std::function<void()>> alsoDone = std::move(front.alsoDone);
    const bool announce = !front.onlyIfChanged || front.changed > 0;
    settleJournal(front, outcome, strikes);
    m_items.pop_front();
    // A dropped write announces nothing: it did not happen.
    if (outcome != Outcome::Written) {
        if (dropped)
            dropped();
        return;
    }
    if (done && announce)
        done();
    for (const std::function<void()>& also : alsoDone)
        also();
}

void StoreWriteQueue::runPending()
{
    // A done() that makes a new write lands here again: the loop below takes it up.
    if (m_running)
        return;
    m_running = true;
    // The journal is rewritten once for the whole pass.
    Strikes strikes;
    while (!m_items.empty()) {
        const Outcome outcome = attempt(m_items.front(), gAttemptMs);
        if (outcome == Outcome::Retry) {
            m_retryMs = m_retryMs == 0 ? gFirstRetryMs : qMin(2 * m_retryMs, gMaxRetryMs);
            m_retry.start(m_retryMs);
            m_running = false;
            strikes.apply();
            journalWaiting();
            return;
        }
        m_retryMs = 0;
        popFront(outcome, &strikes);
    }
    m_running = false;
    strikes.apply();
    emit drained();
}

int StoreWriteQueue::flushFor(int ms)
{
    m_retry.stop();
    QElapsedTimer waited;
    waited.start();
    Strikes strikes;
    // A store that is not open does not open meanwhile: what waits goes to the journal at once.
    while (!m_items.empty() && Database::isOpen()) {
        const int left = int(ms - waited.elapsed());
        if (left <= 0)
            break;
        const Outcome outcome = attempt(m_items.front(), qMin(left, Database::busyTimeoutMs()));
        if (outcome == Outcome::Retry) {
            // Not past the end of the wait: a process's end counts on it.
            QThread::msleep(qBound(0, int(ms - waited.elapsed()), 100));
            continue;
        }
        popFront(outcome, &strikes);
    }
    strikes.apply();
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
