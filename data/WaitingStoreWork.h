#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Work of the window (or the recorder) that waits for the other process's lock and must not die
// with the process: a downloaded Funkwolke recording's row, the deletion of usage rows the portal
// has, a setting the write queue still held at the window's end. One JSON object a line in the
// data folder (mode 0600), each entry flushed to disk before the caller goes on, struck once the
// store has the work; the next start takes up what is left and does it only where the store
// still needs it. Every access holds the file's lock: both processes may write it.
//
// Only what the program writes is read back: a line longer than MaxLineBytes (never held whole),
// one that is no entry, or one of a kind not below is logged with its reason and dropped from the
// file. Whoever takes up a kind checks its data and drops what it would never have written
// (drop()).
class WaitingStoreWork
{
public:
    struct Entry
    {
        QString key; // writer and number: what strike() takes
        QJsonObject data;
    };

    // The kinds the program writes.
    static const QString Setting;     // QueuedSetting: a setting's key and value
    static const QString CloudCopy;   // a downloaded recording's file and row columns
    static const QString UsageDelete; // usage rows the portal has: their table and ids
    static QStringList kinds();

    // The longest line the program writes: a downloaded recording's row with its portal texts
    // (a few KB in practice), a setting (a path, or a text field's at most 32767 characters),
    // a deletion's ids. append() refuses a longer one, a read drops it.
    static constexpr int MaxLineBytes = 1024 * 1024;

    // Next to the store's file.
    static QString filePath();
    // Keeps data as work of this kind; returns its key, or "" when the file could not be written
    // or the entry is longer than MaxLineBytes (logged).
    static QString append(const QString& kind, const QJsonObject& data);
    // Takes out the entry with this key.
    static void strike(const QString& key);
    // Takes out an entry of a kind whose data its reader would never have written (logged with the
    // reason).
    static void drop(const QString& kind, const Entry& entry, const QString& reason);
    // The entries of a kind not yet struck, in the order written. What is not the program's (above)
    // is logged and dropped from the file first.
    static QList<Entry> pending(const QString& kind);
    // A text from the file as a log line shows it: at most 80 characters, no line breaks.
    static QString shown(const QString& text);
};
