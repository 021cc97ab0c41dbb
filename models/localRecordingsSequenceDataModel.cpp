/*
 * Shows a given set of recordings by id, one row each, in order of start time. The ids come in as
 * text, and boundIds reduces them to integers with placeholders before any statement is built. The
 * static helpers serve callers that have only a comma-separated id string: one sorts the ids, the
 * other loads them into a temporary model and asks whether one of them plays.
 */
#include "models/localRecordingsSequenceDataModel.h"

#include "data/Database.h"
#include "data/SqlExec.h"
#include "data/SqlValue.h"
#include "models/LocalRecordingPage.h"

#include <QSqlQuery>

namespace {
// The ids that are integers, each as a value to bind and a placeholder of its own.
struct BoundIds
{
    // The three lists run in parallel: index i is the same id in each of them.
    QList<qint64> ids;
    QStringList texts;
    QStringList placeholders;
};

BoundIds boundIds(const QStringList& texts)
{
    BoundIds out;
    for (const QString& text : texts) {
        bool ok = false;
        // Blanks around a number are accepted; text that is not a 64-bit integer is left out
        // without an error.
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (!ok)
            continue;
        // Numbered by the ids kept so far, before this one is added: "5", "x", "7" give :id0 for 5
        // and :id1 for 7.
        out.placeholders << QStringLiteral(":id%1").arg(out.ids.size());
        out.ids << id;
        out.texts << QString::number(id);
    }
    return out;
}
}

// Ids without a row drop out of the result. A failing statement gives an empty list, just as a
// string without a usable id does.
QStringList localRecordingsSequenceDataModel::idsByStartTime(const QString& groupIds)
{
    const BoundIds bound = boundIds(groupIds.split(QLatin1Char(','), Qt::SkipEmptyParts));
    QStringList ordered;
    // Without ids the statement would have an empty "in ()" list.
    if (bound.ids.isEmpty())
        return ordered;
    QSqlQuery q;
    if (!q.prepare(QStringLiteral("select id from localRecordings where id in (")
                   + bound.placeholders.join(QLatin1Char(',')) + QStringLiteral(") order by startTime")))
        return ordered;
    for (int i = 0; i < bound.ids.size(); ++i)
        q.bindValue(bound.placeholders.at(i), bound.ids.at(i));
    if (!SqlExec::run(q))
        return ordered;
    while (q.next())
        ordered << QString::number(q.value(0).toLongLong());
    return ordered;
}

// Looks only at rows already loaded, so fetchMore has to come first. An empty model gives false.
bool localRecordingsSequenceDataModel::anyPlays() const
{
    Database* db = Database::instance();
    for (int r = 0; r < rowCount(); ++r) {
        const QModelIndex row = index(r, 0);
        if (db->localRecordingPlays(row.data(IdRole).toString(), row.data(RecordingStatusRole).toInt()))
            return true;
    }
    return false;
}

// fetchMore reads the database directly, so the rows are there when anyPlays looks at them. The
// temporary model needs no view and ends with this call.
bool localRecordingsSequenceDataModel::groupPlays(const QString& groupIds)
{
    localRecordingsSequenceDataModel group;
    group.itemIds = idsByStartTime(groupIds);
    group.fetchMore(QModelIndex());
    return group.anyPlays();
}

localRecordingsSequenceDataModel::localRecordingsSequenceDataModel(QObject* parent)
    : localrecordingsDataModel(parent)
{ }

QVariant localRecordingsSequenceDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return localrecordingsDataModel::data(index, role);
}

void localRecordingsSequenceDataModel::fetchMore(const QModelIndex& parent)
{
    // Nothing once every page is in, and nothing from inside an insert notice.
    if (announcing() || !canFetchMore(parent))
        return;
    total = itemIds.size();

    // Only ids that are integers reach the statement, each through a placeholder of its own.
    const BoundIds bound = boundIds(itemIds);
    const QList<qint64>& ids = bound.ids;
    const QStringList& idTexts = bound.texts;
    const QStringList& placeholders = bound.placeholders;

    // The first usable id decides for the whole set whether it is a recording in several parts. An
    // id with no row leaves this false.
    bool multiPart = false;
    if (!ids.isEmpty()) {
        const QVariant parts = SqlValue::first(QStringLiteral("SELECT numberOfParts from localRecordings where id=:id"),
                                               QStringLiteral(":id"), ids.first());
        multiPart = parts.isValid() && parts.toInt() > 1;
    }

    QJsonArray recordings;
    if (!ids.isEmpty()) {
        // Parts run from first to last whatever ascending says; other sets follow ascending and
        // are otherwise latest first.
        const QString order = multiPart || ascending ? QStringLiteral("asc") : QStringLiteral("desc");
        const QString sql =
            QStringLiteral("select :count as anzItemsInGroup, :idsInGroup as itemIdsInGroup,id,recording_id, "
                           "status, channelId, channelName, startTime, endTime, preTime, postTime,title, "
                           "description, format,groupId,broadcast_id,bild,bild_quelle,bild_fotograf,genreText,"
                           "currentPart,numberOfParts from localRecordings where id in (")
            + placeholders.join(QLatin1Char(',')) + QStringLiteral(") order by startTime ") + order
            + QStringLiteral(" limit %1,%2").arg(LocalRecordingPage::offset(page)).arg(LocalRecordingPage::PageSize);
        recordings = LocalRecordingPage::recordings(sql, [&](QSqlQuery& q) {
            // The count and the id list describe the whole set, so they are the same in each row
            // and on each page. With the ids "5", "x" and "7" each row carries 2 and "5,7", while
            // the total is 3.
            q.bindValue(QStringLiteral(":count"), ids.size());
            q.bindValue(QStringLiteral(":idsInGroup"), idTexts.join(QLatin1Char(',')));
            for (int i = 0; i < ids.size(); ++i)
                q.bindValue(placeholders.at(i), ids.at(i));
        });
    }

    // The total stays the number of ids given, also for an id with no row.
    addRows(LocalRecordingPage::reply(itemIds.size(), recordings));
}

// Stages the rows in the order the statement gave them and returns how many there were, 0 for a
// page without recordings.
int localRecordingsSequenceDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = LocalRecordingPage::recordingsOf(reply);
    for (const QJsonValue& v : list)
        stageRow(v.toObject());
    return list.size();
}
