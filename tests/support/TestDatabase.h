#pragma once
// Header-only, so that only tests that use it need the store library.
#include "data/Database.h"
#include "data/KeyringBackend.h"
#include "data/settingsBase.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

// A keyring stand-in: keeps the passwords in memory, or plays a desktop with no keyring.
class FakeKeyring : public KeyringBackend
{
public:
    bool available = true;
    bool refusesWrites = false; // answers reads, but storing fails (a locked or read-only keyring)
    QHash<QString, QString> entries;
    int writes = 0;

    ReadStatus read(const QString& key, QString* value) override
    {
        if (!available)
            return ReadStatus::Unavailable;
        if (!entries.contains(key))
            return ReadStatus::NotFound;
        *value = entries.value(key);
        return ReadStatus::Found;
    }
    void write(const QString& key, const QString& value) override { writeConfirmed(key, value); }
    bool writeConfirmed(const QString& key, const QString& value) override
    {
        if (!available || refusesWrites)
            return false;
        ++writes;
        entries.insert(key, value);
        return true;
    }
    void remove(const QString& key) override
    {
        if (available)
            entries.remove(key);
    }
};

// Gives a test an empty store of the real schema in the test process's own data folder.
namespace TestDatabase {
inline FakeKeyring& keyring()
{
    static FakeKeyring k;
    return k;
}

inline void removeFiles()
{
    const QString path = Database::databaseFilePath();
    for (const QString& p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        QFile::remove(p);
    // The journals of waiting writes go with the store they were for.
    QFile::remove(QFileInfo(path).absolutePath() + QStringLiteral("/halvana_journal.jsonl"));
    QFile::remove(QFileInfo(path).absolutePath() + QStringLiteral("/halvana_waiting.jsonl"));
}

// Closes the store, deletes its file, empties the fake keyring and the accessors' memory,
// and opens a new file: the twelve tables with their default rows and nothing else.
inline Database* fresh()
{
    Database::destroyInstance();
    settingsBase::resetCaches();
    removeFiles();
    keyring().entries.clear();
    keyring().available = true;
    keyring().refusesWrites = false;
    keyring().writes = 0;
    KeyringBackend::install(&keyring());
    return Database::instance();
}

// A fresh store for a window test: sizes as written at the stated DPI (zoom 100), nothing played at
// start, no update check, a known client and the first run done, so start-up asks nothing first.
inline Database* freshForWindow()
{
    Database* db = fresh();
    settingsBase::setZoomFactor(100);
    settingsBase::setAutoPlayOnStart(false);
    settingsBase::setUpdateInfo(false);
    settingsBase::setClientId(QStringLiteral("5"));
    Database::SetDBSettings(QStringLiteral("firstRun"), QStringLiteral("---"));
    return db;
}

// Opens the same file again, as a new process would (the fake keyring keeps its entries).
inline Database* reopen()
{
    Database::destroyInstance();
    settingsBase::resetCaches();
    KeyringBackend::install(&keyring());
    return Database::instance();
}
}
