/*
 * Offers a filter tree with a single genre header and passes the genre chosen there on as the
 * selection.
 */
#include "models/BroadcastSearchFilterModel.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

BroadcastSearchFilterModel::BroadcastSearchFilterModel(QObject* parent)
    : FilterTreeModel(parent)
{
    addHeader(tr("Genre"), FilterItem::Genre);
    currentRow = 0;
}

QAbstractItemModel* BroadcastSearchFilterModel::sourceFor(int type) const
{
    return type == FilterItem::Genre ? FilterChoiceLists::genre() : nullptr;
}

void BroadcastSearchFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    if (FilterItem* item = chosenAt(0, 1, 2))
        selection << item;
    setSelectedFilterItems(selection);
    // Sent on each call, even when the selection is unchanged and setSelectedFilterItems() stays
    // silent.
    emit genreChanged(0);
}
