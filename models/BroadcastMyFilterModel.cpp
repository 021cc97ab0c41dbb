#include "models/BroadcastMyFilterModel.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

BroadcastMyFilterModel::BroadcastMyFilterModel(QObject* parent)
    : FilterTreeModel(parent)
{
    addHeader(tr("All Wunschlisten"), FilterItem::WishList);
    addHeader(tr("Genre"), FilterItem::Genre);
    currentRow = 0;
}

QAbstractItemModel* BroadcastMyFilterModel::sourceFor(int type) const
{
    if (type == FilterItem::Genre)
        return FilterChoiceLists::genre();
    if (type == FilterItem::WishList)
        return sourceModel.data();
    return nullptr;
}

void BroadcastMyFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    for (int type : {int(FilterItem::WishList), int(FilterItem::Genre)}) {
        FilterItem* item = topItem(indexByType(type));
        if (item && item->id != -1)
            selection << item;
    }
    setSelectedFilterItems(selection);
}
