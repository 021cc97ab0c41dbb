/*
 * Reads finished recordings from the local database and feeds them through the same reply path as
 * portal data. fetchMore runs a count and a grouped select, wraps both results as a reply and
 * calls addRows; onAddRows unpacks the recordings from that shape and stages them.
 */
#include "models/localRecordingsMyDataModel.h"

#include "data/Database.h"
#include "models/LocalRecordingFilter.h"
#include "models/LocalRecordingPage.h"

#include <QSqlQuery>

localRecordingsMyDataModel::localRecordingsMyDataModel(QObject* parent)
    : localrecordingsDataModel(parent)
{ }

QVariant localRecordingsMyDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return localrecordingsDataModel::data(index, role);
}

// The limit applies after grouping, so a page holds up to 50 groups, however many recordings they
// contain; page 3 reads "limit 100,50". The group key treats an empty groupId and '0' as no group
// and falls back to the recording's id: groupId '0' with id 17 becomes group 17.
void localRecordingsMyDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const LocalRecordingFilter filter;
    filtered = filter.filtered;
    // Both statements contain the same condition and need the same values bound. The filter is
    // captured by reference, which works because both run before this method returns.
    const auto bind = [&filter](QSqlQuery& q) { filter.bind(q); };
    const QString where = QStringLiteral(" where status in ") + Database::getRecordingDoneStatusString();

    const int total = LocalRecordingPage::count(
        QStringLiteral("select count(*) from localRecordings") + where + filter.condition, bind);

    // A group is a periodic rule's recordings (same group id) or one recording alone.
    const QString sql =
        QStringLiteral("select count(1) as anzItemsInGroup, group_concat(id,',') as itemIdsInGroup,id,recording_id, "
                       "status, channelId, channelName, Max(startTime) as startTime, endTime, preTime, postTime,title, "
                       "description, format,ifnull(nullif(nullif(groupId,''),'0'),id) as my_group,groupId,"
                       "broadcast_id,bild,bild_quelle,bild_fotograf,genreText,Max(currentPart) as currentPart,"
                       "numberOfParts from (select * from localRecordings order by startTime desc) l")
        + where + filter.condition
        + QStringLiteral(" group by my_group order by startTime desc limit %1,%2")
              .arg(LocalRecordingPage::offset(page))
              .arg(LocalRecordingPage::PageSize);

    addRows(LocalRecordingPage::reply(total, LocalRecordingPage::recordings(sql, bind)));
}

int localRecordingsMyDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = LocalRecordingPage::recordingsOf(reply);
    for (const QJsonValue& v : list)
        stageRow(v.toObject());
    return list.size();
}
