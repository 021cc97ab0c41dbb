#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The recorder's writes of recording rows that wait for a locked store, kept on disk until the
// store has them, so that none dies with the recorder: one JSON object per line in the data
// folder (mode 0600), each entry flushed to disk before the recorder goes on, and taken out once
// it is in the store. The next recorder and the window's start-up check apply what is left, in
// order, once their store is open and before they take over or judge a row. Every write is
// conditional (a status only while the row runs, a file row only to a running row and only
// once), so one applied twice does no harm.
//
// Besides the writes it keeps notes on a row that only a judge reads: "taken" (a recorder took
// the row and has not begun it yet) and "cause" (the status a recorder had decided on, e.g. an
// unreachable stream, before the end it writes it at). Both go with the row's final status.
//
// The file stays small: whenever it is rewritten (a strike, a take-up) it keeps only what is
// still pending, without the lines done, the lines that make no sense, and the notes of rows that
// the store no longer has planned or running. A rewrite replaces the file whole (written beside
// it, flushed, renamed over it), so a death mid-way leaves the old one or the new one.
//
// Every access holds an exclusive flock on the file: the recorder appends while the window
// replays.
class RecordingJournal
{
public:
    struct Entry
    {
        QString op; // "running", "status", "statusEnd", "stoppedEarly", "toPlan", "file"; notes "taken", "cause"
        QString id; // the row, decimal
        int status = 0;
        QString file;
        int index = 0;
        // "file": the folder the writer made it in; empty in the entries of older builds.
        QString folder;
        QString endTime;
        // Set by append: the process that wrote it, its number there and when (ms since the
        // epoch by the wall clock then; 0 in the entries of older builds). Only for the reader:
        // how long a write waits is never counted from it.
        QString writer;
        qint64 seq = 0;
        qint64 writtenMs = 0;
        // A write held for its file: how long running recorders have held it so far (ms on
        // their steady clocks, as last noted here); 0 until one has.
        qint64 heldMs = 0;
        // Not kept: the file as the entry named it, where a check has put its resolved path in
        // file. A file row under either spelling is the same file's.
        QString asWritten;

        QString key() const { return writer + QLatin1Char(':') + QString::number(seq); }
        bool isNote() const;
        // Ends the row: its notes go with it.
        bool isFinal() const;
        // A known kind, a row id in decimal, a final status a recorder writes, an absolute file
        // (and folder, where given) with an index from 1, an end time that parses.
        bool isSensible() const;
        // What it says, for the log.
        QString describe() const;
    };

    // The longest line: a file's entry with its path and folder (each at most the system's 4096
    // bytes, escaped in JSON) fits well. A longer line is written by none of ours: a read logs it
    // and leaves it out unread.
    static constexpr int MaxLineBytes = 64 * 1024;

    // The journal next to the store's file.
    static QString filePath();
    // Only a process that journals writes appends (the recorder); replay and strike work in any.
    static void setEnabled(bool on);
    static bool enabled();

    // Appends the entry (its writer and number set here) and, for a write, flushes it to disk;
    // false when the journal cannot be written (logged once per failure run), or when
    // journalling is off.
    static bool append(Entry& entry);
    // Takes out the entries with these keys and the notes of endedRows (their final status is in
    // the store): one read and one rewrite of the file, compacted.
    static void strike(const QStringList& keys, const QSet<QString>& endedRows = {});
    // Takes out the notes of a row (all, or those of one kind).
    static void strikeNotes(const QString& id, const QString& op = QString());
    // What is not done, in the order written. A torn or senseless line is skipped.
    static QList<Entry> pending();
    // The notes left for a row.
    static QList<Entry> notes(const QString& id);
    static QList<Entry> notesIn(const QList<Entry>& entries, const QString& id);
    // Reads the journal once for a replay: rewrites it compacted and returns what is left.
    static QList<Entry> takeUp();
    // Notes how long the entries with these keys have been held (one rewrite).
    static void noteHeld(const QHash<QString, qint64>& heldMs);

    // The statement of a write with its values; false for a note or an entry that makes no sense.
    static bool statement(const Entry& entry, QString* sql, QVariantMap* values);
    // The status a row has once these of its writes are in, from the status it has now.
    static int statusAfter(int status, const QList<Entry>& writes);
    // This process's token (the writer of its entries).
    static QString writerToken();
};
