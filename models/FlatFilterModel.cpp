/*
 * Builds lists from fixedRows plus the shared genre list, and adds a click handler that turns the
 * current row into the selection. While the genres are still loading, only the fixed rows exist;
 * onRequestDone rebuilds once rows are inserted. rebuildKeeping locks mutex and then calls
 * executeQuery, which locks it too, so mutex must be recursive.
 */
#include "models/FlatFilterModel.h"

#include "data/kalvoroDataModel.h"
#include "models/FilterChoiceLists.h"
#include "models/kvListenDataModel.h"

#include <QMutexLocker>

FlatFilterModel::FlatFilterModel(QObject* parent)
    : AbstractFilterModel(parent)
{
    // No rows are built here, as fixedRows is still empty; that is left to derived constructors,
    // which fill it first.
    currentRow = 0;
}

void FlatFilterModel::executeQuery()
{
    QMutexLocker lock(&mutex);
    clearTopLevel();
    for (const FixedRow& f : qAsConst(fixedRows))
        root->children.append(makeItem(f.name, f.type, f.id, 0, root));
    if (!withGenres)
        return;

    kvListenDataModel* genres = FilterChoiceLists::genre();
    const int count = genres->rowCount(QModelIndex());
    if (count == 0) {
        if (genres->canFetchMore(QModelIndex())) {
            // One connection however often the list is rebuilt while it loads.
            connect(genres, &QAbstractItemModel::rowsInserted, this, &FlatFilterModel::onRequestDone,
                    Qt::UniqueConnection);
            genres->fetchMore(QModelIndex());
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QModelIndex idx = genres->index(i, 0);
        FilterItem* item =
            makeItem(idx.data(Qt::DisplayRole).toString(), FilterItem::Genre, idx.data(IdRole).toInt(), 0, root);
        if (withSubIds)
            item->ids = idx.data(kalvoroDataModel::SubEntryIdsRole).toStringList();
        root->children.append(item);
    }
}

void FlatFilterModel::onRequestDone()
{
    executeQuery();
    reset();
}

FilterItem* FlatFilterModel::rebuildKeeping(bool byType)
{
    QMutexLocker lock(&mutex);
    // Type and id are copied before executeQuery takes the old rows out. If genre 4 stood at row 3
    // and comes back at row 5, currentRow becomes 5.
    const FilterItem* before = topItem(currentRow);
    const int type = before ? before->type : -1;
    const int id = before ? before->id : 0;
    executeQuery();
    for (int row = 0; row < root->children.size(); ++row) {
        FilterItem* item = root->children.at(row);
        if (item->id == id && (!byType || item->type == type)) {
            currentRow = row;
            return item;
        }
    }
    return nullptr;
}

GenreFlatFilterModel::GenreFlatFilterModel(QObject* parent)
    : FlatFilterModel(parent)
{ }

void GenreFlatFilterModel::clicked(const QModelIndex& index)
{
    currentRow = index.isValid() ? index.row() : 0;
    if (refreshRequested)
        executeQuery();
    createQueryListModel();
    emit itemExpanded(topIndex(currentRow, 0));
    reset();
}

void GenreFlatFilterModel::createQueryListModel()
{
    // Row 0 stands for no restriction: id 0 and an empty selection.
    if (currentRow < 1) {
        emit genreChanged(0);
        setSelectedFilterItems({});
        return;
    }
    QList<FilterItem*> selection;
    int id = 0;
    {
        QMutexLocker lock(&mutex);
        if (FilterItem* item = topItem(currentRow)) {
            selection << item;
            id = item->id;
        }
        setSelectedFilterItems(selection);
    }
    // Emitted after the locker's scope, so a directly connected slot does not run under this lock.
    emit genreChanged(id);
}
