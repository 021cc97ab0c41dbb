/*
 * Builds a filter tree of genres and stations and joins the choices from both into one selection.
 * The genre list is shared through FilterChoiceLists, whereas the station list belongs to this
 * object.
 */
#include "models/BroadcastTippsFilterModel.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"
#include "models/stationSkinDefineDataModel.h"

#include <QMutexLocker>

BroadcastTippsFilterModel::BroadcastTippsFilterModel(QObject* parent)
    : FilterTreeModel(parent)
    , stationModel(new stationSkinDefineDataModel(nullptr))
{
    addHeader(tr("Genre"), FilterItem::Genre);
    addHeader(tr("Sender"), FilterItem::Station);
    currentRow = 0;
}

BroadcastTippsFilterModel::~BroadcastTippsFilterModel()
{
    // Created without a QObject parent, so nothing else deletes it.
    delete stationModel;
}

bool BroadcastTippsFilterModel::remembers(int type) const
{
    return FilterTreeModel::remembers(type) || type == FilterItem::Station;
}

QAbstractItemModel* BroadcastTippsFilterModel::sourceFor(int type) const
{
    if (type == FilterItem::Genre)
        return FilterChoiceLists::genre();
    if (type == FilterItem::Station)
        return stationModel;
    return nullptr;
}

bool BroadcastTippsFilterModel::hasSubEntries(int type) const
{
    return type == FilterItem::Genre || type == FilterItem::Station;
}

void BroadcastTippsFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    // Held over all lookups so that they see the same tree. It is still held when selectChanged
    // goes out, so directly connected receivers run under it.
    QMutexLocker lock(&mutex);
    if (FilterItem* item = chosenAt(0, 1, 2))
        selection << item;
    if (FilterItem* item = chosenAt(indexByType(FilterItem::Station), 1, 2))
        selection << item;
    // Something must be chosen and the current row must lie below the first. With a genre chosen
    // and currentRow 1, the item of row 1 is appended last; with currentRow 0 nothing is added.
    if (!selection.isEmpty() && currentRow >= 1) {
        if (FilterItem* item = topItem(currentRow))
            selection << item;
    }
    setSelectedFilterItems(selection);
}
