/*
 * Offers one fixed row ahead of the genres and derives the selection from currentRow on each
 * click. A pending refresh rebuilds first, because update may move currentRow to the row's new
 * place before createQueryListModel reads it.
 */
#include "models/ChannelLastHeardFilterModel.h"

#include <QMutexLocker>

ChannelLastHeardFilterModel::ChannelLastHeardFilterModel(QObject* parent)
    : FlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Alle Sender"), FilterItem::WishList, -1};
    executeQuery();
}

void ChannelLastHeardFilterModel::clicked(const QModelIndex& index)
{
    currentRow = index.isValid() ? index.row() : 0;
    if (refreshRequested)
        update();
    createQueryListModel();
    emit itemExpanded(topIndex(currentRow, 0));
}

void ChannelLastHeardFilterModel::update()
{
    QMutexLocker lock(&mutex);
    rebuildKeeping(false);
    reset();
}

void ChannelLastHeardFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    // This branch also consumes the refresh request, so later clicks reuse the rows until it is
    // set again.
    if (clearsRefresh) {
        QMutexLocker lock(&mutex);
        if (currentRow >= 1) {
            if (FilterItem* item = topItem(currentRow))
                selection << item;
        }
        setSelectedFilterItems(selection);
        refreshRequested = false;
        return;
    }
    {
        QMutexLocker lock(&mutex);
        if (currentRow >= 1) {
            if (FilterItem* item = topItem(currentRow))
                selection << item;
        }
    }
    setSelectedFilterItems(selection);
}
