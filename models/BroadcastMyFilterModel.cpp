/*
 * Gives the filter tree two headers, wish lists and genres, names the model that fills each, and
 * turns the entries chosen there into the selection. selectWishlist() makes a choice from code by
 * going through clicked(), the same path a user's click takes.
 */
#include "models/BroadcastMyFilterModel.h"

#include "base/FilterSource.h"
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
        // An id of -1 marks a header with nothing chosen. A type without a row gives a null item
        // and is passed over as well.
        FilterItem* item = topItem(indexByType(type));
        if (item && item->id != -1)
            selection << item;
    }
    setSelectedFilterItems(selection);
}

bool BroadcastMyFilterModel::selectWishlist(int id)
{
    const int g = indexByType(FilterItem::WishList);
    if (g < 0)
        return false;
    // Indexes are fetched anew after each click, because a click can rebuild the tree and make
    // earlier ones stale.
    const QModelIndex top = index(g, 0);
    // An id other than -1 means a chosen wish list stands in the header's place and hides the
    // others.
    if (top.isValid() && top.data(IdRole).toInt() != -1)
        clicked(index(g, 1)); // "Alle" brings the header back
    if (rowCount(index(g, 0)) == 0)
        clicked(index(g, 0)); // the header opens and fills
    const QModelIndex header = index(g, 0);
    const int n = rowCount(header);
    for (int row = 0; row < n; ++row) {
        const QModelIndex child = index(row, 0, header);
        if (child.data(IdRole).toInt() == id) {
            clicked(child);
            return true;
        }
    }
    // No such wish list (yet): the tree stays as it is.
    return false;
}

BroadcastMyFilterModel* BroadcastMyFilterModel::shown()
{
    FilterSource* panel = FilterSource::instance();
    return panel ? qobject_cast<BroadcastMyFilterModel*>(panel->currentFilterModel()) : nullptr;
}
