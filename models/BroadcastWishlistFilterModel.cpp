/*
 * Rebuilds a flat list of rows from a source model that is handed in later through setSourceModel,
 * and turns a click on a row into a page change followed by a delayed choice there. If the source
 * has no rows yet, executeQuery asks it to fetch and onRequestDone rebuilds when they arrive. A
 * valid click leaves nothing selected in this list: only the row's id travels on, through the
 * timer to setfilterDelayed.
 */
#include "models/BroadcastWishlistFilterModel.h"

#include "base/AppHooks.h"
#include "base/FilterSource.h"
#include "data/kalvoroDataModel.h"
#include "models/BroadcastMyFilterModel.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
constexpr int kNaviBroadcasts = 18;
constexpr int kNaviMyProgramme = 19;
constexpr int kDelayMs = 50; // after the navigation bar's own delayed click
}

BroadcastWishlistFilterModel::BroadcastWishlistFilterModel(QObject* parent)
    : AbstractFilterModel(parent)
{
    currentRow = 0;
    executeQuery();
}

void BroadcastWishlistFilterModel::setSourceModel(kalvoroDataModel* model)
{
    if (sourceModel.data() == model)
        return;
    sourceModel = model;
    // Otherwise the list would stay empty until the page is shown a second time.
    executeQuery();
    reset();
}

void BroadcastWishlistFilterModel::executeQuery()
{
    QMutexLocker lock(&mutex);
    clearTopLevel();
    kalvoroDataModel* source = sourceModel.data();
    if (!source)
        return;
    const int count = source->rowCount(QModelIndex());
    if (count == 0) {
        if (source->canFetchMore(QModelIndex())) {
            // UniqueConnection keeps repeated rebuilds of an empty source from running
            // onRequestDone several times per insert.
            connect(source, &QAbstractItemModel::rowsInserted, this, &BroadcastWishlistFilterModel::onRequestDone,
                    Qt::UniqueConnection);
            source->fetchMore(QModelIndex());
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QModelIndex idx = source->index(i, 0);
        root->children.append(
            makeItem(idx.data(Qt::DisplayRole).toString(), FilterItem::Genre, idx.data(IdRole).toInt(), 0, root));
    }
}

void BroadcastWishlistFilterModel::onRequestDone()
{
    executeQuery();
    reset();
}

void BroadcastWishlistFilterModel::clicked(const QModelIndex& index)
{
    currentRow = index.isValid() ? index.row() : -1;
    refreshRequested = currentRow == -1;
    if (currentRow == -1) {
        executeQuery();
    } else {
        // The choice is made on the other page, so no current row is kept here;
        // createQueryListModel below then empties the selection and emits genreChanged(0).
        currentRow = -1;
        AppHooks::instance()->setCurrentNavSubItem(kNaviBroadcasts, kNaviMyProgramme);
        const int id = index.data(IdRole).toInt();
        // The id is captured by value because the index may be stale when the timer fires; with
        // this as context the call is dropped if the model is gone.
        QTimer::singleShot(kDelayMs, this, [this, id] { setfilterDelayed(id); });
    }
    createQueryListModel();
    emit itemExpanded(topIndex(currentRow, 0));
    reset();
}

void BroadcastWishlistFilterModel::createQueryListModel()
{
    QList<FilterItem*> selection;
    int id = 0;
    if (currentRow >= 1) {
        QMutexLocker lock(&mutex);
        if (FilterItem* item = topItem(currentRow)) {
            selection << item;
            id = item->id;
        }
    }
    setSelectedFilterItems(selection);
    emit genreChanged(id);
}

void BroadcastWishlistFilterModel::setfilterDelayed(int id)
{
    if (BroadcastMyFilterModel* my = BroadcastMyFilterModel::shown())
        my->selectWishlist(id);
}
