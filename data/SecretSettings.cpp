/*
 * Serves passwords from a process-wide cache in front of the keyring. load() fills the cache and
 * finds out whether the keyring answers; until then it counts as unavailable and setValue()
 * changes memory only. Reads never go to the keyring again. adoptLegacyValue() belongs after
 * load(), because it takes a non-empty cached value as the one to keep.
 */
#include "data/SecretSettings.h"

#include "data/KeyringBackend.h"

#include <QHash>

namespace {
struct State
{
    bool loaded = false;
    bool available = false;
    QHash<QString, QString> values;
};

State& state()
{
    static State s;
    return s;
}
}

const QStringList& SecretSettings::keys()
{
    static const QStringList k{QStringLiteral("fw_pass"), QStringLiteral("in_httpAuthPass")};
    return k;
}

bool SecretSettings::isSecret(const QString& key)
{
    return keys().contains(key);
}

void SecretSettings::load()
{
    State& s = state();
    s.loaded = true;
    s.available = false;
    for (const QString& key : keys()) {
        QString v;
        const auto status = KeyringBackend::instance()->read(key, &v);
        // One unanswered read is enough: a second would only add another wait at start-up.
        if (status == KeyringBackend::ReadStatus::Unavailable)
            break;
        // An answer without a value still proves that the keyring is there, so later writes go to
        // it.
        s.available = true;
        if (status == KeyringBackend::ReadStatus::Found)
            s.values.insert(key, v);
    }
}

bool SecretSettings::keyringAvailable()
{
    return state().available;
}

QString SecretSettings::value(const QString& key)
{
    return state().values.value(key);
}

void SecretSettings::setValue(const QString& key, const QString& value)
{
    State& s = state();
    s.values.insert(key, value);
    if (!s.available)
        return;
    // An empty password is removed from the keyring, while the cache keeps an empty entry that
    // value() returns like a missing one.
    if (value.isEmpty())
        KeyringBackend::instance()->remove(key);
    else
        KeyringBackend::instance()->write(key, value);
}

bool SecretSettings::adoptLegacyValue(const QString& key, const QString& value)
{
    State& s = state();
    if (!s.values.value(key).isEmpty())
        return true;
    s.values.insert(key, value);
    // An empty value leaves nothing to preserve, so its row may go even without a keyring.
    if (value.isEmpty())
        return true;
    // Until the write is confirmed the row may be the only lasting copy, so false keeps it.
    return s.available && KeyringBackend::instance()->writeConfirmed(key, value);
}

void SecretSettings::reset()
{
    state() = State();
}
