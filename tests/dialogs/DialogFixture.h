#pragma once
#include "../ui/PopupTestHost.h"
#include "data/Database.h"
#include "data/kalvoroDataModel.h"
#include "kit/PopupRegistry.h"
#include "kit/serverResponseFeedback.h"
#include "support/PortalTestCase.h"
#include "support/TestSql.h"

#include <QJsonArray>
#include <QStandardItemModel>
#include <QStringList>

// What the dialog tests share: a host window, list rows, the portal's recorded requests and
// the store's rows as SQL literals (so NULL, '' and numbers stay apart).
namespace DialogFixture {
inline QStandardItem* row(const QMap<int, QVariant>& roles)
{
    auto* item = new QStandardItem;
    for (auto it = roles.begin(); it != roles.end(); ++it)
        item->setData(it.value(), it.key());
    return item;
}

// One localRecordings row, every column quoted by SQLite: NULL, 0, '' or 'text'.
inline QStringList localRow(qint64 id)
{
    static const QStringList columns = {
        "recording_id", "status",        "channelId",    "channelName",     "startTime",   "endTime",
        "preTime",      "postTime",      "title",        "description",     "format",      "groupId",
        "broadcast_id", "bild",          "bild_quelle",  "bild_fotograf",   "genreText",   "genreIds",
        "currentPart",  "numberOfParts", "regular_days", "regular_details", "regular_type"};
    QStringList quoted;
    for (const QString& column : columns)
        quoted << QStringLiteral("quote(%1)").arg(column);
    QSqlQuery q;
    q.prepare(QStringLiteral("select ") + quoted.join(',') + QStringLiteral(" from localRecordings where id = ?"));
    q.addBindValue(id);
    QStringList values;
    if (q.exec() && q.next()) {
        for (int i = 0; i < columns.size(); ++i)
            values << columns.at(i) + '=' + q.value(i).toString();
    }
    return values;
}

inline QString quoted(const QString& text)
{
    return '\'' + text + '\'';
}

// The feedback popups open over the host, newest last.
inline QList<serverResponseFeedback*> feedbacks(QWidget* host)
{
    return host->findChildren<serverResponseFeedback*>(QString(), Qt::FindDirectChildrenOnly);
}

inline void closeAllPopups()
{
    PopupRegistry::instance()->closeAll();
}
}
