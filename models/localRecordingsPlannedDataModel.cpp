/*
 * Reads planned and running recordings from the local database, grouped by the periodic rule they
 * belong to. fetchMore counts, selects one page of groups and passes both to addRows as a reply;
 * onAddRows takes the recordings out again and stages them.
 */
#include "models/localRecordingsPlannedDataModel.h"

#include "data/Database.h"
#include "models/LocalRecordingFilter.h"
#include "models/LocalRecordingPage.h"

#include <QSqlQuery>

localRecordingsPlannedDataModel::localRecordingsPlannedDataModel(QObject* parent)
    : localrecordingsDataModel(parent)
{ }

QVariant localRecordingsPlannedDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return localrecordingsDataModel::data(index, role);
}

// The left join keeps recordings whose rule does not exist. Their joined groupId is NULL, so the
// group key falls back to the recording's id: with groupId 5, no rule 5 and id 17, the recording
// forms group 17 alone. Rows are ordered by start time, and the limit counts groups, not
// recordings.
void localRecordingsPlannedDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    // The select joins two tables that both have a groupId column, so the filter's columns carry
    // the "lr." prefix. The count statement names its table lr as well, which lets it use the same
    // condition.
    const LocalRecordingFilter filter(QStringLiteral("lr."));
    filtered = filter.filtered;
    const auto bind = [&filter](QSqlQuery& q) { filter.bind(q); };
    // The same status list goes into both statements, so total and rows cover the same recordings.
    const QString active = Database::getRecordingActiveStatusString();

    const int total = LocalRecordingPage::count(
        QStringLiteral("select count(*) from localRecordings lr where status in ") + active + filter.condition, bind);

    // The recordings of one existing periodic rule form a group; any other recording is one
    // alone. The group id shown is the rule's (NULL for a recording of no rule).
    const QString sql =
        QStringLiteral("select count(1) as anzItemsInGroup, group_concat(lr.id,',') as itemIdsInGroup,lr.id,"
                       "lr.recording_id, lr.status, lr.channelId, lr.channelName, min(lr.startTime) as startTime, "
                       "lr.endTime, lr.preTime, lr.postTime,lr.title, lr.description, lr.format,"
                       "regularLocalRecordings.groupId as groupId,ifnull(regularLocalRecordings.groupId,lr.id) as "
                       "my_group,lr.broadcast_id,lr.bild,lr.bild_quelle,lr.bild_fotograf,lr.genreText,lr.genreIds,"
                       "lr.currentPart,lr.numberOfParts from localRecordings lr left join regularLocalRecordings on "
                       "regularLocalRecordings.groupId = lr.groupId where lr.status in ")
        + active + filter.condition
        + QStringLiteral(" group by my_group order by lr.startTime limit %1,%2")
              .arg(LocalRecordingPage::offset(page))
              .arg(LocalRecordingPage::PageSize);

    addRows(LocalRecordingPage::reply(total, LocalRecordingPage::recordings(sql, bind)));
}

int localRecordingsPlannedDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = LocalRecordingPage::recordingsOf(reply);
    for (const QJsonValue& v : list)
        stageRow(v.toObject());
    return list.size();
}
