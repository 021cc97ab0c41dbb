/*
 * Builds a filter tree with three groups, names the list that fills each of them, and passes the
 * chosen entries on as the selection.
 */
#include "models/podcastSearchFilterModel.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QMutexLocker>

podcastSearchFilterModel::podcastSearchFilterModel(QObject* parent)
    : FilterTreeModel(parent)
{
    // createQueryListModel() addresses the groups by the rows 0, 1 and 2, so this order has to
    // match it.
    addHeader(tr("Genre"), FilterItem::Genre);
    addHeader(tr("Land"), FilterItem::Country);
    addHeader(tr("Sprache"), FilterItem::Language);
    currentRow = -1;
}

QAbstractItemModel* podcastSearchFilterModel::sourceFor(int type) const
{
    switch (type) {
    case FilterItem::Genre:
        return FilterChoiceLists::genre();
    case FilterItem::Country:
        return FilterChoiceLists::country();
    case FilterItem::Language:
        return FilterChoiceLists::language();
    default:
        return nullptr;
    }
}

bool podcastSearchFilterModel::hasSubEntries(int type) const
{
    return type == FilterItem::Genre || type == FilterItem::Country;
}

void podcastSearchFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    {
        // The lock covers the reading of the tree and is released before setSelectedFilterItems()
        // is called.
        QMutexLocker lock(&mutex);
        // The language entry goes in first, then genre and country; a group without a choice adds
        // nothing.
        if (FilterItem* item = chosenAt(2, 1, INT_MAX))
            selection << item;
        for (int row : {0, 1}) {
            if (FilterItem* item = chosenAt(row, 1, 2))
                selection << item;
        }
    }
    setSelectedFilterItems(selection);
}
