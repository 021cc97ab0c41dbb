#pragma once
#include <QString>

// Where the two passwords live instead of the settings table. The default is the
// desktop keyring through QtKeychain; tests install a stand-in. With the environment
// variable HALVANA_KEYRING=memory (set by the test environment) no keyring is asked.
class KeyringBackend
{
public:
    enum class ReadStatus
    {
        Found,
        NotFound,
        Unavailable
    };

    virtual ~KeyringBackend() = default;

    // Blocking with a bounded wait; Unavailable when no keyring answers.
    virtual ReadStatus read(const QString& key, QString* value) = 0;
    // May finish later; a failure leaves the value in the session cache only.
    virtual void write(const QString& key, const QString& value) = 0;
    // Blocking with a bounded wait: true only when the keyring confirmed that it stored the value.
    virtual bool writeConfirmed(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;

    static KeyringBackend* instance();            // never null
    static void install(KeyringBackend* backend); // nullptr restores the default; not owned
};
