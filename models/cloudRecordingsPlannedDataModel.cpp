/*
 * Lists planned cloud recordings page by page. The reply has the same list layout as that of the
 * finished recordings, so it is unpacked by the static helper of cloudRecordingsMyDataModel. The
 * account figures are not touched here.
 */
#include "models/cloudRecordingsPlannedDataModel.h"

#include "data/ReplyList.h"
#include "data/WebActions.h"
#include "models/FilterSelection.h"
#include "models/cloudRecordingsMyDataModel.h"

cloudRecordingsPlannedDataModel::cloudRecordingsPlannedDataModel(QObject* parent)
    : cloudrecordingsDataModel(parent)
{ }

void cloudRecordingsPlannedDataModel::fetchMore(const QModelIndex& parent)
{
    Q_UNUSED(parent)
    filtered = false;
    const FilterSelection sel;
    const QJsonObject request = WebActions::cloudRecordingsPlanned(page, sel.items, sel.keyword);
    // Checked on the request as built, so filtered is settled before doFetchMore sends it.
    filtered = ReplyList::sendsAny(request, {"stichwort", "genre_id"});
    doFetchMore(request);
}

int cloudRecordingsPlannedDataModel::onAddRows(const QJsonObject& reply)
{
    const QJsonArray list = cloudRecordingsMyDataModel::recordings(reply);
    for (const QJsonValue& v : list)
        stageRow(v.toObject());
    return list.size();
}
