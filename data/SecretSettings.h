#pragma once
#include <QString>
#include <QStringList>

// The settings keys that hold passwords ("fw_pass", "in_httpAuthPass"). Their values never
// go to the settings table: they are read once from the keyring when the store opens, kept
// in memory, and written back to the keyring. With no keyring they live for the session only.
class SecretSettings
{
public:
    static const QStringList& keys();
    static bool isSecret(const QString& key);

    // Reads every key from the keyring into the cache (called when the store opens).
    static void load();
    static bool keyringAvailable();
    static QString value(const QString& key);
    static void setValue(const QString& key, const QString& value);
    // Takes over a value found in the settings table unless the keyring had one. True when the
    // row may go: the keyring holds a password for the key (its own, or this one, confirmed).
    // Otherwise the value serves this session from memory and its row stays.
    static bool adoptLegacyValue(const QString& key, const QString& value);
    // Forgets the cache (a test reopening the store).
    static void reset();
};
