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
    // Entries of the key taken up from the file whose write has not landed yet.
    QStringList kept;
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
    if (!keptEntry.isEmpty())
        waiting.kept << keptEntry;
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
            for (const QString& entry : done)
                WaitingStoreWork::strike(entry);
            auto it = queuedState().keys.find(key);
            if (it != queuedState().keys.end())
                for (const QString& entry : done)
                    it->kept.removeAll(entry);
            settingLanded(key);
        },
        // Refused for good: a kept entry stays in the file for the next start.
        [key] { settingLanded(key); });
    if (*stored)
        return true;
    auto it = queuedState().keys.find(key);
    if (it != queuedState().keys.end() && !it->told) {
        it->told = true;
        StoreBusy::tell();
    }
    return false;
}
}

const QStringList& QueuedSetting::keys()
{
    // The settings a control the user moves sets (settingsBase's queued setters).
    static const QStringList list{
        QStringLiteral("volume"),         QStringLiteral("re_getRecFolder"), QStringLiteral("po_getPodFolder"),
        QStringLiteral("in_proxyServer"), QStringLiteral("in_proxyPort"),    QStringLiteral("in_httpAuthUser"),
        QStringLiteral("fw_user"),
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
    for (auto it = queuedState().keys.constBegin(); it != queuedState().keys.constEnd(); ++it)
        WaitingStoreWork::append(WaitingStoreWork::Setting,
                                 {{QStringLiteral("key"), it.key()}, {QStringLiteral("value"), it->value}});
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
