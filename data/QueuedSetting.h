#pragma once
#include <QString>
#include <QStringList>

// Settings that a control the user moves changes (the volume, a text field): written
// through the store's write queue, so the window never sits in the other process's lock, and
// kept in memory until the store has them, so that whoever reads one meanwhile gets what was
// set last, not what the store still holds. A write that has to wait tells the user once, not
// once per keystroke or slider step: again only after the key's writes have all landed.
class QueuedSetting
{
public:
    // The keys that wait in the queue: the only ones kept for the next start and taken up from
    // there.
    static const QStringList& keys();
    // Writes value under key (passwords go to the keyring at once, a key not in keys() to the
    // store as any setting); true when it is in the store already. One the store refuses for good
    // is logged, and the key reads the store's value again.
    static bool write(const QString& key, const QString& value);
    // The value of key that waits for the store; false when none waits.
    static bool waiting(const QString& key, QString* value);
    // At the end of the window, before the queue's last wait: what still waits is kept on disk
    // (WaitingStoreWork) for the next start, and struck there once the store has it, so that a
    // kill during that wait loses nothing.
    static void keepForNextStart();
    // At the start of the window, and in the recorder before it records (only: the keys it
    // reads): what the last window kept is written again, and read meanwhile, each once per
    // queue. An entry leaves the file once its write, or a later one of its key, is in the store;
    // one of a key not in keys() is dropped (logged).
    static void takeUpKept(const QStringList& only = QStringList());
    // Forgets what waits (the queue went with its store).
    static void reset();
};
