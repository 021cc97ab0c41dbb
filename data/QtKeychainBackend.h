#pragma once
#include "data/KeyringBackend.h"

// The desktop keyring (Secret Service, KWallet) through QtKeychain, with no plain-text fallback.
class QtKeychainBackend : public KeyringBackend
{
public:
    static constexpr int ReadTimeoutMs = 3000;

    ReadStatus read(const QString& key, QString* value) override;
    void write(const QString& key, const QString& value) override;
    bool writeConfirmed(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    static QString serviceName();
};

// No keyring at all: every read is Unavailable, writes go nowhere.
class NoKeyringBackend : public KeyringBackend
{
public:
    ReadStatus read(const QString&, QString*) override { return ReadStatus::Unavailable; }
    void write(const QString&, const QString&) override { }
    bool writeConfirmed(const QString&, const QString&) override { return false; }
    void remove(const QString&) override { }
};
