#pragma once
#include "data/RecordingJournal.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <vector>

// Writes that must reach the store although the other process may hold it locked, or the file
// may not be writable for a while: a recording's rows and status, the usage records. Each write
// is tried at once with a short wait for the lock; one that fails for a passing reason (busy,
// locked, read-only, I/O, disk full) waits with every later one and is tried again until it is
// written, so writes land in the order they were made and nobody sits in the store's busy wait.
// A write the store refuses for good (bad SQL, a constraint) is logged and dropped.
// A closed store (its file could not be opened yet) is a passing reason too.
// A recording's writes (given as journal entries) that have to wait are also kept in the
// recording journal while the recorder journals, so they outlive the process. Every journal entry,
// this process's own or one taken up from the journal, becomes a queued write one way
// (itemFor), and the same write of a row made twice in a row is queued and journalled once.
class StoreWriteQueue : public QObject
{
    Q_OBJECT
public:
    // Whether the file of a "file" write taken up from the journal may be its row's: Take (then
    // the check has put the path it checked, resolved, into the entry's file), Refuse (plainly
    // not the row's: struck), Later (it cannot be told now: a folder not there or no longer in
    // the settings, a file not there). Given by whoever drives the replay (the marks are read
    // above the store); without one no such write is taken.
    enum class FileVerdict
    {
        Take,
        Refuse,
        Later,
    };
    using FileCheck = std::function<FileVerdict(RecordingJournal::Entry& entry)>;
    // A write whose file cannot be told waits in the journal, with the row's later writes, until
    // running recorders have held it this long (counted on their steady clocks from the first
    // take-up that held it, never from when it was written: a computer off, a wall clock set
    // by hand or synced late counts nothing); then it is refused. The window never refuses one.
    static constexpr qint64 HoldFileMs = 24LL * 3600 * 1000;
    // How much more hold a take-up lets pass before it notes it in the journal, for the next
    // recorder to go on from (a restart holds the entry at most this much longer).
    static constexpr qint64 HoldNoteStepMs = 10LL * 60 * 1000;
    // The queue of the process's store (made on first use; it goes with the store).
    static StoreWriteQueue* instance();
    // Tries what is still waiting for at most ms, the store's full busy wait allowed, and returns
    // how many writes are left (logged as lost). For the end of a process; 0 when no queue exists.
    static int flushBeforeExit(int ms);
    // How long one attempt waits for a lock, and the pauses between attempts (doubling from the
    // first to the longest); tests shorten them.
    static void setTimings(int attemptMs, int firstRetryMs, int maxRetryMs);

    // Runs sql with the named values bound, now or after the writes before it. done runs on this
    // thread once the statement has run (not when it was dropped).
    void enqueue(const QString& sql, const QVariantMap& values, std::function<void()> done = {});
    // The same, and dropped runs on this thread when the store refused the statement for good.
    void enqueue(const QString& sql, const QVariantMap& values, std::function<void()> done,
                 std::function<void()> dropped);
    // A write of a recording row; journalled once it has to wait (a recorder's queue only).
    // done runs once it has run, or with onlyIfChanged once it has changed a row. keepOnDisk false:
    // never journalled, it goes with the process.
    void enqueue(const RecordingJournal::Entry& entry, std::function<void()> done = {}, bool onlyIfChanged = false,
                 bool keepOnDisk = true);
    // The writes of a row that are not in the store yet, in order (those held in the journal
    // first).
    QList<RecordingJournal::Entry> writesWaiting(const QString& id) const;
    // The files that waiting writes give rows (cleaned paths), held ones too.
    QSet<QString> filesWaiting() const;
    // Whether the last take-up left writes in the journal for a later one (their files could not
    // be told yet).
    bool holdsJournalWrites() const { return !m_held.isEmpty(); }
    // Takes up the writes that earlier recorders left in the journal, ahead of this process's
    // own: they are written in order and struck as the store takes them. Returns how many, or -1
    // when the store is not open (nothing is taken up then: the journal waits for it). For the
    // recorder that holds the lock (or its fallback), before it takes over or judges a row; again
    // at later passes while writes are held.
    int takeOverJournal(const FileCheck& fileCheck);
    // The rows whose writes from the journal are not in the store yet, held ones too: nobody may
    // take them over or judge them before.
    QSet<QString> rowsWaitingForJournal() const;
    // The rows with writes held in the journal at the last take-up.
    QSet<QString> rowsHeldInJournal() const;
    // Applies what the journal holds, in order, each write waiting at most busyMs for the store,
    // striking each once it is in; stops at the first that has to wait. Returns the rows whose
    // writes still wait (all that have writes there while the store is not open, and those
    // held). For the window's start-up check.
    static QSet<QString> applyJournal(int busyMs, const FileCheck& fileCheck);
    // Writes made but not yet in the store.
    int pending() const { return int(m_items.size()); }

signals:
    // Every write made so far is in the store (or was dropped).
    void drained();

private:
    struct Item
    {
        QString sql;
        QVariantMap values;
        std::function<void()> done;
        std::function<void()> dropped;
        // The same write made again while this one waited: run once it is written.
        std::vector<std::function<void()>> alsoDone;
        bool deferred = false; // failed once already (logged then, not at every attempt)
        bool hasEntry = false; // a recording's write, with its journal entry
        RecordingJournal::Entry entry;
        bool journalled = false;    // in the journal file, to be struck once written
        bool fromJournal = false;   // left by an earlier recorder
        bool onlyIfChanged = false; // done only when the statement changed a row
        bool keepOnDisk = true;
        int changed = 0;
    };
    enum class Outcome
    {
        Written,
        Retry,
        Dropped,
    };

    // What a pass has taken out of the journal: struck at its end, with one rewrite of the file.
    struct Strikes
    {
        QStringList keys;
        QSet<QString> endedRows;
        void apply();
    };

    explicit StoreWriteQueue(QObject* parent);
    // The one way from a journal entry to a queued write; false for an entry that makes no sense.
    static bool itemFor(const RecordingJournal::Entry& entry, Item* item);
    // Where this recorder began to hold an entry: the hold noted in the journal then, and its
    // steady clock.
    struct HoldStart
    {
        qint64 before = 0;
        qint64 since = 0;
    };
    // Reads the journal once and makes its writes items, leaving out known keys; a file that
    // fileCheck refuses is struck; one it cannot tell yet stays, and with it the later writes of
    // its row (held). With holds (a running recorder's take-up) the hold is counted on, and an
    // entry held a day is refused; without (the window) it is only kept.
    static std::deque<Item> journalItems(const FileCheck& fileCheck, const QSet<QString>& known,
                                         QList<RecordingJournal::Entry>* held, QHash<QString, HoldStart>* holds);
    Outcome attempt(Item& item, int busyMs);
    static Outcome execute(const QString& sql, const QVariantMap& values, int busyMs, QString* error,
                           int* changed = nullptr);
    // Keeps every waiting recording write that is not in the journal yet there.
    void journalWaiting();
    // After a write ran or was dropped: what goes off the journal.
    static void settleJournal(const Item& item, Outcome outcome, Strikes* strikes);
    // Takes the front item off after it ran or was dropped and tells its callers.
    void popFront(Outcome outcome, Strikes* strikes);
    // Runs the waiting writes in order until one has to wait.
    void runPending();
    int flushFor(int ms);

    std::deque<Item> m_items;
    // Left in the journal by the last take-up, in order.
    QList<RecordingJournal::Entry> m_held;
    // The entries this process holds, by key.
    QHash<QString, HoldStart> m_holds;
    QTimer m_retry;
    int m_retryMs = 0;
    bool m_running = false;
};
