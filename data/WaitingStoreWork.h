#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

// Work of the window (or the recorder) that waits for the other process's lock and must not die
// with the process: a downloaded Funkwolke recording's row, the deletion of usage rows the portal
// has. One JSON object a line in the data folder (mode 0600), each entry flushed to disk before
// the caller goes on, struck once the store has the work; the next start takes up what is left
// and does it only where the store still needs it. Every access holds the file's lock: both
// processes may write it.
class WaitingStoreWork
{
public:
    struct Entry
    {
        QString key; // writer and number: what strike() takes
        QJsonObject data;
    };

    // Next to the store's file.
    static QString filePath();
    // Keeps data as work of this kind; returns its key, or "" when the file could not be written
    // (logged).
    static QString append(const QString& kind, const QJsonObject& data);
    // Takes out the entry with this key.
    static void strike(const QString& key);
    // The entries of a kind not yet struck, in the order written. A torn line is skipped.
    static QList<Entry> pending(const QString& kind);
};
