#pragma once
#include "models/FilterItem.h"

#include <QAbstractItemModel>
#include <QList>
#include <QRecursiveMutex>

// The item model behind the filter panel's tree: FilterItems under an invisible root in
// two columns (the entry, and "Alle" beside a chosen entry), the current selection that
// the list models turn into request filters, and four signals that drive the panel.
//
// An item that left the tree stays alive until the events of the moment are over (a view's
// index or a click being handled may still name it); then every item that neither the tree,
// the selection nor the model itself (heldItems) can reach is freed, so rebuilds do not add up.
class AbstractFilterModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum
    {
        IdRole = Qt::UserRole
    };

    explicit AbstractFilterModel(QObject* parent = nullptr);
    ~AbstractFilterModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // What a click on a row does; also called by modelChanged() with the current row.
    virtual void clicked(const QModelIndex& index) = 0;

    // Replaces the selection; emits selectChanged only when it differs (same items in the
    // same order count as equal).
    void setSelectedFilterItems(QList<FilterItem*> items);
    // The panel shows this model: rebuild on the next click and click the current row.
    void modelChanged();

    FilterItem* root;
    int currentRow = -1;
    bool refreshRequested = false;
    mutable QRecursiveMutex mutex;
    QList<FilterItem*> selectedItems;

signals:
    void selectChanged(const QString& newSelect);
    void itemExpanded(const QModelIndex& index);
    void spanColumns();
    void resetItem(const QModelIndex& index);

public slots:
    virtual void reset();

protected:
    // A new item owned by this model (appended to nothing; the caller places it).
    FilterItem* makeItem(const QString& name, int type, int id, int level, FilterItem* parentItem);
    // The item an index carries; null for an invalid index.
    static FilterItem* itemOf(const QModelIndex& index);
    // index(row, column) of the top level, invalid when there is no such row.
    QModelIndex topIndex(int row, int column = 0) const;
    FilterItem* topItem(int row) const;
    // Takes every top-level row out of the tree (the items stay alive until the next release).
    void clearTopLevel();
    // Items the model keeps outside the tree (to step back to, a fill on its way); they and
    // everything below them are not freed.
    virtual QList<FilterItem*> heldItems() const { return {}; }

public:
    // Items alive now (made and not yet freed).
    int itemCount() const;

private:
    // Frees the items nothing can reach any more; runs from the event loop after a reset.
    void releaseRetired();

    QList<FilterItem*> m_items; // every item alive, freed at the latest with the model
    bool m_releaseQueued = false;
};
