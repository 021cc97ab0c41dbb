/*
 * Runs the counting and reading queries for recordings and wraps the rows in the JSON reply form.
 * The caller passes the SQL and an optional binder, which runs between prepare and execution.
 * recordingsOf undoes the nesting that reply builds.
 */
#include "models/LocalRecordingPage.h"

#include "data/Database.h"
#include "data/SqlExec.h"

#include <QSqlQuery>

int LocalRecordingPage::count(const QString& sql, const Binder& bind)
{
    QSqlQuery q;
    if (!q.prepare(sql))
        return 0;
    if (bind)
        bind(q);
    // A failed query gives 0, just like one that counts nothing.
    if (!SqlExec::run(q) || !q.next())
        return 0;
    return q.value(0).toInt();
}

QJsonArray LocalRecordingPage::recordings(const QString& sql, const Binder& bind)
{
    QJsonArray list;
    QSqlQuery q;
    if (!q.prepare(sql))
        return list;
    if (bind)
        bind(q);
    if (!SqlExec::run(q))
        return list;
    while (q.next()) {
        QJsonObject recording;
        Database::localRecordingQueryToJson(&q, &recording);
        list.append(recording);
    }
    return list;
}

QJsonObject LocalRecordingPage::reply(int total, const QJsonArray& recordings)
{
    return QJsonObject{{QStringLiteral("total"), total},
                       {QStringLiteral("recordingList"), QJsonObject{{QStringLiteral("recording"), recordings}}}};
}

QJsonArray LocalRecordingPage::recordingsOf(const QJsonObject& reply)
{
    return reply.value(QStringLiteral("recordingList")).toObject().value(QStringLiteral("recording")).toArray();
}

qint64 LocalRecordingPage::offset(int page)
{
    // Page 1 or anything below gives 0, page 3 gives twice PageSize. The multiplication is done in
    // 64 bits.
    return qint64(qMax(page, 1)) * PageSize - PageSize;
}
