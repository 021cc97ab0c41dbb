#include "data/QueuedSetting.h"

#include "data/Database.h"
#include "data/SecretSettings.h"
#include "data/StoreBusy.h"
#include "data/StoreWriteQueue.h"
#include "data/WaitingStoreWork.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <memory>

namespace {
struct Waiting
{
    QString value; // the last one set
    int writes = 0;
    bool told = false;
    // Entries of the key on disk (taken up from the file, or kept at the window's end) whose write has
    // not landed yet, and the value the last of them holds.
    QStringList kept;
    QString keptValue;
};

// What waits, for the queue it waits in: another one (the store made anew) has none of it.
struct QueuedState
{
    QPointer<StoreWriteQueue> queue;
    QHash<QString, Waiting> keys;
    QSet<QString> takenUp; // entries of the file written into this queue
};

QueuedState& queuedState()
{
    static QueuedState s;
    return s;
}

void settingLanded(const QString& key)
{
    auto it = queuedState().keys.find(key);
    if (it != queuedState().keys.end() && --it->writes <= 0)
        queuedState().keys.erase(it);
}

// Once the key's last write is in the store, every entry kept of it is done; refused for good, what is
// kept stays for the next start.
void landed(const QString& key, bool stored, const QStringList& done)
{
    auto it = queuedState().keys.find(key);
    QStringList strike = done;
    if (it != queuedState().keys.end()) {
        for (const QString& entry : done)
            it->kept.removeAll(entry);
        if (it->writes <= 1 && stored)
            strike += it->kept;
    }
    if (stored)
        for (const QString& entry : strike)
            WaitingStoreWork::strike(entry);
    settingLanded(key);
}

bool enqueueSetting(const QString& key, const QString& value, const QString& keptEntry)
{
    Database::instance();
    StoreWriteQueue* queue = StoreWriteQueue::instance();
    if (queuedState().queue != queue) {
        queuedState().keys.clear();
        queuedState().takenUp.clear();
        queuedState().queue = queue;
    }
    Waiting& waiting = queuedState().keys[key];
    waiting.value = value;
    ++waiting.writes;
    if (!keptEntry.isEmpty()) {
        waiting.kept << keptEntry;
        waiting.keptValue = value;
    }
    // This value replaces every kept one of its key before it: once it lands they are all done.
    const QStringList done = waiting.kept;

    // The table has no unique key: the row is updated where it is, and added only when missing.
    const QVariantMap values{{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}};
    queue->enqueue(QStringLiteral("update sys_val set value=:value where key=:key"), values);
    auto stored = std::make_shared<bool>(false);
    queue->enqueue(
        QStringLiteral("insert into sys_val (key,value) select :key,:value "
                       "where not exists (select 1 from sys_val where key=:had)"),
        {{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}, {QStringLiteral(":had"), key}},
        [key, stored, done] {
            *stored = true;
            landed(key, true, done);
        },
        [key, done] { landed(key, false, done); });
    if (*stored)
        return true;
    auto it = queuedState().keys.find(key);
    if (it != queuedState().keys.end() && !it->told) {
        it->told = true;
        StoreBusy::tellOnce();
    }
    return false;
}
}

const QStringList& QueuedSetting::keys()
{
    // The settings a control the user moves sets (settingsBase's queued setters), and what the window
    // writes as it closes (its geometry, the page it shows).
    static const QStringList list{
        QStringLiteral("volume"),
        QStringLiteral("re_getRecFolder"),
        QStringLiteral("po_getPodFolder"),
        QStringLiteral("in_proxyServer"),
        QStringLiteral("in_proxyPort"),
        QStringLiteral("in_httpAuthUser"),
        QStringLiteral("fw_user"),
        QStringLiteral("geometry"),
        QStringLiteral("windowState"),
        QStringLiteral("maximized"),
        QStringLiteral("gn_currentMainMenu"),
        QStringLiteral("gn_currentSubMenu0"),
        QStringLiteral("gn_currentSubMenu1"),
        QStringLiteral("gn_currentSubMenu2"),
        QStringLiteral("gn_currentSubMenu3"),
        QStringLiteral("gn_currentSubMenu4"),
    };
    return list;
}

bool QueuedSetting::write(const QString& key, const QString& value)
{
    if (SecretSettings::isSecret(key) || !keys().contains(key))
        return Database::SetDBSettings(key, value);
    return enqueueSetting(key, value, QString());
}

bool QueuedSetting::waiting(const QString& key, QString* value)
{
    if (queuedState().queue.isNull())
        return false;
    const auto it = queuedState().keys.constFind(key);
    if (it == queuedState().keys.constEnd())
        return false;
    *value = it->value;
    return true;
}

void QueuedSetting::keepForNextStart()
{
    if (queuedState().queue.isNull())
        return;
    // The newest value of each key, once: a start that finds the store busy again keeps no second copy.
    for (auto it = queuedState().keys.begin(); it != queuedState().keys.end(); ++it) {
        if (!it->kept.isEmpty() && it->keptValue == it->value)
            continue;
        const QString entry = WaitingStoreWork::append(
            WaitingStoreWork::Setting, {{QStringLiteral("key"), it.key()}, {QStringLiteral("value"), it->value}});
        if (entry.isEmpty())
            continue;
        it->kept << entry;
        it->keptValue = it->value;
    }
}

void QueuedSetting::takeUpKept(const QStringList& only)
{
    // In the order kept: the last one of a key is the one it ends with.
    for (const WaitingStoreWork::Entry& entry : WaitingStoreWork::pending(WaitingStoreWork::Setting)) {
        const QJsonValue key = entry.data.value(QStringLiteral("key"));
        const QJsonValue value = entry.data.value(QStringLiteral("value"));
        if (!keys().contains(key.toString())) {
            WaitingStoreWork::drop(
                WaitingStoreWork::Setting, entry,
                QStringLiteral("Schluessel \"%1\" wartet nie").arg(WaitingStoreWork::shown(key.toString())));
            continue;
        }
        if (!value.isString()) {
            WaitingStoreWork::drop(WaitingStoreWork::Setting, entry,
                                   QStringLiteral("Wert von \"%1\" ist kein Text").arg(key.toString()));
            continue;
        }
        if ((!only.isEmpty() && !only.contains(key.toString()))
            || (queuedState().queue == StoreWriteQueue::instance() && queuedState().takenUp.contains(entry.key)))
            continue;
        // Struck once it, or a later value of its key, is in the store.
        enqueueSetting(key.toString(), value.toString(), entry.key);
        queuedState().takenUp.insert(entry.key);
    }
}

void QueuedSetting::reset()
{
    queuedState() = QueuedState();
}
