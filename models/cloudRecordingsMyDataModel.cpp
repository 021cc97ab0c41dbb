/*
 * Lists finished cloud recordings page by page and passes on the account figures that come with
 * each reply. fetchMore builds the request from the current selection; onAddRows first stores the
 * figures and then stages the recordings. Unpacking the list is a static helper, which the planned
 * list uses as well.
 */
#include "models/cloudRecordingsMyDataModel.h"

#include "data/Database.h"
#include "data/ReplyList.h"
#include "data/RowValue.h"
#include "data/WebActions.h"
#include "models/FilterSelection.h"

cloudRecordingsMyDataModel::cloudRecordingsMyDataModel(QObject* parent)
    : cloudrecordingsDataModel(parent)
{ }

QVariant cloudRecordingsMyDataModel::data(const QModelIndex& index, int role) const
{
    if (!rowAt(index))
        return QVariant();
    return cloudrecordingsDataModel::data(index, role);
}

void cloudRecordingsMyDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::cloudRecordingsFinished(page, sel.items, sel.keyword);
    // This request names its genre key "genreId", unlike the planned list with "genre_id", so the
    // two checks cannot share their names.
    filtered = ReplyList::sendsAny(request, {"stichwort", "genreId"});
    doFetchMore(request);
}

QJsonArray cloudRecordingsMyDataModel::recordings(const QJsonObject& reply)
{
    return ReplyList::items(reply, QStringLiteral("recordingList"), QStringLiteral("recording"), ReplyList::Always);
}

int cloudRecordingsMyDataModel::onAddRows(const QJsonObject& reply)
{
    // The account figures of every page, even a page with no rows.
    auto figure = [&reply](const char* key) {
        const QJsonValue v = reply.value(QLatin1String(key));
        // A figure that is missing or not a JSON number is stored as "0".
        return QString::number(v.isDouble() ? RowValue::int64(v) : 0);
    };
    Database::instance()->SetCloudStatus(figure("quota"), figure("used"), figure("planned"));

    const QJsonArray list = recordings(reply);
    for (const QJsonValue& v : list)
        stageRow(v.toObject());
    return list.size();
}
