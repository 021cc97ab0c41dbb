#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QSqlQuery;

// Runs the statements of one page of a local recording list on the default connection and
// shapes the result like the portal's recording lists. A failing statement counts 0 and
// gives no rows.
class LocalRecordingPage
{
public:
    using Binder = std::function<void(QSqlQuery&)>;

    static const int PageSize = 50;

    // The first column of the first row as an int; 0 when the statement fails or finds none.
    static int count(const QString& sql, const Binder& bind);
    // One recording object per result row, in result order.
    static QJsonArray recordings(const QString& sql, const Binder& bind);
    // {"total": total, "recordingList": {"recording": recordings}}
    static QJsonObject reply(int total, const QJsonArray& recordings);
    // The recordings of such a reply (an array only).
    static QJsonArray recordingsOf(const QJsonObject& reply);
    // The SQL offset of a page counted from 1.
    static qint64 offset(int page);
};
