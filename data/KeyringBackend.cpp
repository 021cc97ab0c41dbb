/*
 * Hands out the process's keyring backend: an installed one wins, else the environment, asked on
 * each call, picks between two function statics.
 */
#include "data/KeyringBackend.h"

#include "data/QtKeychainBackend.h"

namespace {
KeyringBackend* gInstalled = nullptr;
}

KeyringBackend* KeyringBackend::instance()
{
    if (gInstalled)
        return gInstalled;
    static NoKeyringBackend none;
    static QtKeychainBackend keychain;
    if (qgetenv("HALVANA_KEYRING") == "memory")
        return &none;
    return &keychain;
}

void KeyringBackend::install(KeyringBackend* backend)
{
    gInstalled = backend;
}
