/*
 * Offers two fixed rows ahead of the genres, and makes the current row the selection whenever
 * update rebuilds the list. fixedRows must be filled before executeQuery, which turns it into
 * rows.
 */
#include "models/ChannelFavoriteFilterModel.h"

#include <QMutexLocker>

ChannelFavoriteFilterModel::ChannelFavoriteFilterModel(QObject* parent)
    : FlatFilterModel(parent)
{
    fixedRows << FixedRow{tr("Alle Sender"), FilterItem::WishList, -1}
              << FixedRow{tr("Eigene Sender"), FilterItem::OwnStations, -2};
    executeQuery();
}

void ChannelFavoriteFilterModel::clicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        refreshRequested = true;
        currentRow = 0;
        update();
    } else {
        currentRow = index.row();
        if (refreshRequested)
            update();
    }
    emit itemExpanded(topIndex(currentRow, 0));
}

void ChannelFavoriteFilterModel::update()
{
    QMutexLocker lock(&mutex);
    // Without a match current is null, and the selection is emptied.
    FilterItem* current = rebuildKeeping(true);
    QList<FilterItem*> selection;
    if (current)
        selection << current;
    reset();
    setSelectedFilterItems(selection);
}
