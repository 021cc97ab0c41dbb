/*
 * Runs a tree of up to three levels: headers (0), entries (1) and sub-entries (2). clicked first
 * puts the chosen item into its group's top-level row or steps it back, then createQueryListModel
 * reads the selection from those rows, executeQuery fills the clicked item's children and reset
 * follows. An empty source is asked to fetch, and onRequestDone repeats the fill for pendingIndex.
 * clicked holds mutex while executeQuery locks it again, so mutex must be recursive.
 */
#include "models/FilterTreeModel.h"

#include "data/kalvoroDataModel.h"
#include "models/kvListenDataModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>

FilterTreeModel::FilterTreeModel(QObject* parent)
    : AbstractFilterModel(parent)
{
    // Two empty slots, one for each type that remembers accepts by default.
    levelTwoParents << nullptr << nullptr;
}

void FilterTreeModel::addHeader(const QString& name, int type)
{
    FilterItem* header = makeItem(name, type, -1, 0, root);
    root->children.append(header);
    groups.append(header);
}

QList<FilterItem*> FilterTreeModel::heldItems() const
{
    // The headers and remembered entries are stepped back to with "Alle"; a fill waits for its entry.
    QList<FilterItem*> held = groups + levelTwoParents;
    held << itemOf(pendingIndex);
    return held;
}

int FilterTreeModel::groupRow(int type) const
{
    return headerPosition(type);
}

int FilterTreeModel::levelTwoSlot(int type) const
{
    return slotPosition(type);
}

bool FilterTreeModel::remembers(int type) const
{
    return type == FilterItem::Genre || type == FilterItem::Country;
}

int FilterTreeModel::headerPosition(int type) const
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i) && groups.at(i)->type == type)
            return i;
    }
    return -1;
}

// A type takes the first empty slot the first time and finds it again by the stored entry's type.
// If Country comes first it gets slot 0, and Genre then gets slot 1.
int FilterTreeModel::slotPosition(int type) const
{
    for (int i = 0; i < levelTwoParents.size(); ++i) {
        const FilterItem* slot = levelTwoParents.at(i);
        if (!slot || slot->type == type)
            return i;
    }
    return -1;
}

FilterItem* FilterTreeModel::chosenAt(int row, int minLevel, int maxLevel) const
{
    FilterItem* item = topItem(row);
    if (item && item->level >= minLevel && item->level <= maxLevel)
        return item;
    return nullptr;
}

void FilterTreeModel::moveToGroup(FilterItem* item)
{
    // The level-1 entry must be saved before parent is overwritten below; it is what "Alle" brings
    // back from a sub-entry.
    if (item->level == 2 && remembers(item->type)) {
        const int slot = levelTwoSlot(item->type);
        if (slot >= 0 && slot < levelTwoParents.size())
            levelTwoParents[slot] = item->parent.data();
    }
    item->parent = root;
    const int row = groupRow(item->type);
    if (row >= 0 && row < root->children.size())
        root->children[row] = item;
}

void FilterTreeModel::clicked(const QModelIndex& index)
{
    FilterItem* item = itemOf(index);
    if (!item)
        return;
    QMutexLocker lock(&mutex);

    const bool topLevel = item->parent.data() == root;
    // An item of level 1 or 2 in a top row is a standing choice, and column 1 there undoes it.
    if (index.column() == 1 && topLevel && item->level >= 1) {
        // "Alle": a sub-entry steps back to its entry, an entry to its header.
        const int row = groupRow(item->type);
        if (row >= 0 && row < root->children.size()) {
            FilterItem* back = nullptr;
            if (item->level == 2) {
                const int slot = levelTwoSlot(item->type);
                if (slot >= 0 && slot < levelTwoParents.size())
                    back = levelTwoParents.at(slot);
            } else if (row < groups.size()) {
                back = groups.at(row);
            }
            // back is null if nothing was remembered, and then the row stays as it is.
            if (back) {
                back->parent = root;
                root->children[row] = back;
            }
        }
        for (FilterItem* top : qAsConst(root->children))
            top->children.clear();
        emit resetItem(index);
    } else if (index.column() == 1) {
        currentRow = groupRow(item->type);
        if (!topLevel)
            moveToGroup(item);
    } else {
        currentRow = groupRow(item->type);
        if (!topLevel) {
            moveToGroup(item);
            for (FilterItem* top : qAsConst(root->children))
                top->children.clear();
        }
    }

    // Replaced headers are no longer under root, so they are reached through groups. Clearing only
    // unlinks the entries, and executeQuery below reopens the clicked header alone.
    for (FilterItem* header : qAsConst(groups))
        header->children.clear();
    createQueryListModel();
    executeQuery(index);
    reset();
}

void FilterTreeModel::executeQuery(QModelIndex index)
{
    FilterItem* item = itemOf(index);
    if (!item)
        return;
    QMutexLocker lock(&mutex);
    QAbstractItemModel* source = sourceFor(item->type);
    if (!source)
        return;
    // Level 2 passes both tests without a fill: a sub-entry has no children.
    if (item->level == 1) {
        if (hasSubEntries(item->type))
            fillSubEntries(item, source);
        return;
    }
    if (item->level == 0)
        fillList(index, item, source);
}

void FilterTreeModel::fillSubEntries(FilterItem* item, QAbstractItemModel* source)
{
    // The source row the entry was made from: the first with the entry's id.
    QJsonArray subs;
    const int count = source->rowCount(QModelIndex());
    for (int i = 0; i < count; ++i) {
        const QModelIndex idx = source->index(i, 0);
        if (idx.data(IdRole).toInt() == item->id) {
            subs = idx.data(kalvoroDataModel::SubEntriesRole).toJsonArray();
            break;
        }
    }
    item->children.clear();
    const auto* choice = qobject_cast<kvListenDataModel*>(source);
    for (const QJsonValue& v : qAsConst(subs)) {
        const QJsonObject sub = v.toObject();
        // A kvListenDataModel works out the id from the JSON object itself; for another source the
        // plain "id" member is read, 0 if absent.
        const int id = choice ? choice->data(sub, IdRole).toInt() : sub.value(QStringLiteral("id")).toInt();
        item->children.append(
            makeItem(sub.value(QStringLiteral("name")).toString(), item->type, id, item->level + 1, item));
    }
}

void FilterTreeModel::fillList(const QModelIndex& index, FilterItem* item, QAbstractItemModel* source)
{
    const int count = source->rowCount(QModelIndex());
    item->children.clear();
    if (count == 0) {
        if (source->canFetchMore(QModelIndex())) {
            // Only the latest unfilled item is remembered; another one opened before the rows
            // arrive replaces it.
            pendingIndex = index;
            // One connection however often an empty source is asked.
            connect(source, &QAbstractItemModel::rowsInserted, this, &FilterTreeModel::onRequestDone,
                    Qt::UniqueConnection);
            source->fetchMore(QModelIndex());
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QModelIndex idx = source->index(i, 0);
        QString name = idx.data(Qt::DisplayRole).toString();
        if (item->type == FilterItem::WishList) {
            // A wish list's text ends in "(count)"; the entry shows it without.
            const int bracket = name.lastIndexOf(QLatin1Char('('));
            // With "Rock (live) (3)" the last bracket is at 12, which leaves "Rock (live) " with
            // its blank. A bracket at 0 is left alone, so cutting never empties the name.
            if (bracket > 0)
                name = name.left(bracket);
        }
        item->children.append(makeItem(name, item->type, idx.data(IdRole).toInt(), item->level + 1, item));
    }
}

// The connection is not dropped after the first load, so a later insert runs the fill for
// pendingIndex again.
void FilterTreeModel::onRequestDone()
{
    executeQuery(pendingIndex);
    reset();
}
