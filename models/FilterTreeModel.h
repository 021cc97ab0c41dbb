#pragma once
#include "models/AbstractFilterModel.h"

#include <QPointer>

#include <climits>

class kalvoroDataModel;

// Shared behaviour of the filter trees: group headers that open into the entries of a
// source list, entries that take their header's place when chosen, "Alle" to step back.
// The leaves say which headers they have, where each type's source is and how the
// selection is made.
class FilterTreeModel : public AbstractFilterModel
{
    Q_OBJECT
public:
    explicit FilterTreeModel(QObject* parent = nullptr);

    void clicked(const QModelIndex& index) override;
    // Fills the children of the index's item from its source.
    void executeQuery(QModelIndex index);
    // Recomputes the selection from the top-level rows.
    virtual void createQueryListModel() = 0;

    QList<FilterItem*> groups;
    QList<FilterItem*> levelTwoParents;
    QModelIndex pendingIndex;

public slots:
    void onRequestDone();

protected:
    void addHeader(const QString& name, int type);
    QList<FilterItem*> heldItems() const override;
    // The top-level row that holds a type's choice; -1 when there is none.
    virtual int groupRow(int type) const;
    // The level-2 slot that remembers a type's entry; -1 when there is none.
    virtual int levelTwoSlot(int type) const;
    virtual bool remembers(int type) const;
    // The source of a type's entries and whether level-1 entries open into sub-entries.
    virtual QAbstractItemModel* sourceFor(int type) const = 0;
    virtual bool hasSubEntries(int type) const = 0;

    // The position in `groups` of the first header of the type (-1 when none).
    int headerPosition(int type) const;
    // The position in `levelTwoParents` of the first slot that is empty or holds the type.
    int slotPosition(int type) const;
    // The top-level item at `row` when its level is within [minLevel, maxLevel].
    FilterItem* chosenAt(int row, int minLevel, int maxLevel) const;

private:
    void moveToGroup(FilterItem* item);
    void fillSubEntries(FilterItem* item, QAbstractItemModel* source);
    void fillList(const QModelIndex& index, FilterItem* item, QAbstractItemModel* source);
};
