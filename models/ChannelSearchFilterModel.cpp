/*
 * Sets up a tree of four groups and tells the base class where each group's entries come from. A
 * choice takes its header's row, so createQueryListModel can read the selection straight from the
 * four top rows.
 */
#include "models/ChannelSearchFilterModel.h"

#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QMutexLocker>

ChannelSearchFilterModel::ChannelSearchFilterModel(QObject* parent)
    : FilterTreeModel(parent)
{
    // The order must follow the enum values 0 to 3, because groupRow returns the type itself as
    // the row.
    addHeader(tr("Genre"), FilterItem::Genre);
    addHeader(tr("Land"), FilterItem::Country);
    addHeader(tr("Sprache"), FilterItem::Language);
    addHeader(tr("Sendertyp"), FilterItem::StationType);
    currentRow = -1;
}

QAbstractItemModel* ChannelSearchFilterModel::sourceFor(int type) const
{
    switch (type) {
    case FilterItem::Genre:
        return FilterChoiceLists::genre();
    case FilterItem::Country:
        return FilterChoiceLists::country();
    case FilterItem::Language:
        return FilterChoiceLists::language();
    case FilterItem::StationType:
        return FilterChoiceLists::stationType();
    default:
        return nullptr;
    }
}

bool ChannelSearchFilterModel::hasSubEntries(int type) const
{
    return type == FilterItem::Genre || type == FilterItem::Country;
}

void ChannelSearchFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    {
        QMutexLocker lock(&mutex);
        // Level 0 is a header with nothing chosen, 1 an entry, 2 a sub-entry.
        for (int row : {2, 3}) {
            if (FilterItem* item = chosenAt(row, 1, INT_MAX))
                selection << item;
        }
        for (int row : {0, 1}) {
            if (FilterItem* item = chosenAt(row, 1, 2))
                selection << item;
        }
    }
    setSelectedFilterItems(selection);
}
