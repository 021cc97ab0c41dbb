#include "data/QueuedSetting.h"

#include "data/Database.h"
#include "data/SecretSettings.h"
#include "data/StoreBusy.h"
#include "data/StoreWriteQueue.h"
#include "data/WaitingStoreWork.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace {
const QString kKept = QStringLiteral("setting");

struct Waiting
{
    QString value; // the last one set
    int writes = 0;
    bool told = false;
    QString keptAtEnd; // the entry keepForNextStart wrote for value, struck once value is stored
};

QHash<QString, Waiting>& waitingByKey()
{
    static QHash<QString, Waiting> keys;
    return keys;
}

// The queue the waiting writes are in: another one (the store made anew) has none of them.
QPointer<StoreWriteQueue>& queueOfWaiting()
{
    static QPointer<StoreWriteQueue> queue;
    return queue;
}

void landed(const QString& key, bool stored)
{
    auto it = waitingByKey().find(key);
    if (it == waitingByKey().end() || --it->writes > 0)
        return;
    const QString kept = it->keptAtEnd;
    waitingByKey().erase(it);
    // Refused for good: what is kept stays for the next start.
    if (stored)
        WaitingStoreWork::strike(kept);
}
}

bool QueuedSetting::write(const QString& key, const QString& value)
{
    if (SecretSettings::isSecret(key))
        return Database::SetDBSettings(key, value);
    Database::instance();
    StoreWriteQueue* queue = StoreWriteQueue::instance();
    if (queueOfWaiting() != queue) {
        waitingByKey().clear();
        queueOfWaiting() = queue;
    }
    Waiting& waiting = waitingByKey()[key];
    waiting.value = value;
    ++waiting.writes;
    // A value kept on disk is replaced by this one: kept again by the next keepForNextStart.
    if (!waiting.keptAtEnd.isEmpty()) {
        WaitingStoreWork::strike(waiting.keptAtEnd);
        waiting.keptAtEnd.clear();
    }

    // The table has no unique key: the row is updated where it is, and added only when missing.
    const QVariantMap values{{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}};
    queue->enqueue(QStringLiteral("update sys_val set value=:value where key=:key"), values);
    auto stored = std::make_shared<bool>(false);
    queue->enqueue(
        QStringLiteral("insert into sys_val (key,value) select :key,:value "
                       "where not exists (select 1 from sys_val where key=:had)"),
        {{QStringLiteral(":key"), key}, {QStringLiteral(":value"), value}, {QStringLiteral(":had"), key}},
        [key, stored] {
            *stored = true;
            landed(key, true);
        },
        [key] { landed(key, false); });
    if (*stored)
        return true;
    auto it = waitingByKey().find(key);
    if (it != waitingByKey().end() && !it->told) {
        it->told = true;
        StoreBusy::tellOnce();
    }
    return false;
}

bool QueuedSetting::waiting(const QString& key, QString* value)
{
    if (queueOfWaiting().isNull())
        return false;
    const auto it = waitingByKey().constFind(key);
    if (it == waitingByKey().constEnd())
        return false;
    *value = it->value;
    return true;
}

void QueuedSetting::keepForNextStart()
{
    if (queueOfWaiting().isNull())
        return;
    for (auto it = waitingByKey().begin(); it != waitingByKey().end(); ++it)
        if (it->keptAtEnd.isEmpty())
            it->keptAtEnd = WaitingStoreWork::append(
                kKept, {{QStringLiteral("key"), it.key()}, {QStringLiteral("value"), it->value}});
}

void QueuedSetting::takeUpKept()
{
    // In the order kept: the last one of a key is the one it ends with.
    for (const WaitingStoreWork::Entry& entry : WaitingStoreWork::pending(kKept)) {
        const QString key = entry.data.value(QStringLiteral("key")).toString();
        if (!key.isEmpty())
            write(key, entry.data.value(QStringLiteral("value")).toString());
        // Kept again at the end should it still wait then.
        WaitingStoreWork::strike(entry.key);
    }
}

void QueuedSetting::reset()
{
    waitingByKey().clear();
    queueOfWaiting() = nullptr;
}
