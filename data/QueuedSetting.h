#pragma once
#include <QString>

// Settings that a control the user moves changes (the volume, a text field): written
// through the store's write queue, so the window never sits in the other process's lock, and
// kept in memory until the store has them, so that whoever reads one meanwhile gets what was
// set last, not what the store still holds. A write that has to wait tells the user once, not
// once per keystroke or slider step: again only after the key's writes have all landed.
class QueuedSetting
{
public:
    // Writes value under key (passwords go to the keyring at once); true when it is in the store
    // already. One the store refuses for good is logged, and the key reads the store's value again.
    static bool write(const QString& key, const QString& value);
    // The value of key that waits for the store; false when none waits.
    static bool waiting(const QString& key, QString* value);
    // At the end of the window, before the queue's last wait: what still waits is kept on disk
    // (WaitingStoreWork) for the next start, and struck there once the store has it, so that a
    // kill during that wait loses nothing.
    static void keepForNextStart();
    // At the start of the window: what the last one kept is written again (and read meanwhile).
    static void takeUpKept();
    // Forgets what waits (the queue went with its store).
    static void reset();
};
