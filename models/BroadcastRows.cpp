/*
 * Turns a programme reply into JSON rows in the order they were sent, asking the local database
 * about each broadcast on the way.
 */
#include "models/BroadcastRows.h"

#include "data/Database.h"
#include "data/ReplyList.h"
#include "data/RowValue.h"
#include "data/WebActions.h"

QList<QJsonObject> BroadcastRows::fromReply(const QJsonObject& reply)
{
    const QJsonArray list = ReplyList::items(reply, QStringLiteral("sendungList"), QStringLiteral("sendung"));
    QList<QJsonObject> rows;
    rows.reserve(list.size());
    for (const QJsonValue& v : list) {
        // A copy, so the reply stays unchanged. An entry that is no object still gives an (empty)
        // row.
        QJsonObject broadcast = v.toObject();
        // The portal writes the key with one "#" or with "###"; the store knows the latter.
        const QString key = WebActions::widenBroadcastKey(RowValue::textOrNumber(broadcast, QStringLiteral("id")));
        const QString local = Database::instance()->getLocalRecordingIdByBroadcastId(key);
        // The store answers "-1" when it has no recording; the row then gets no "localRecordingId"
        // at all.
        if (local != QLatin1String("-1"))
            broadcast.insert(QStringLiteral("localRecordingId"), local);
        rows.append(broadcast);
    }
    return rows;
}
