/*
 * Narrows the general filter tree to one kind of entry: the overrides name the list behind the
 * genre header and build the selection, while position lookups go straight to the base class.
 */
#pragma once
#include "models/FilterTreeModel.h"

class kalvoroDataModel;

// Broadcast search: the genres.
class BroadcastSearchFilterModel : public FilterTreeModel
{
    Q_OBJECT
public:
    explicit BroadcastSearchFilterModel(QObject* parent = nullptr);
    void createQueryListModel() override;

    int indexByType(int type) const { return headerPosition(type); }
    int indexByTypeLevel2(int type) const { return slotPosition(type); }

    // A QPointer reads as null once its model is deleted.
    QPointer<kalvoroDataModel> sourceModel; // never set in this edition

signals:
    void genreChanged(int index);

protected:
    QAbstractItemModel* sourceFor(int type) const override;
    bool hasSubEntries(int type) const override { return type == FilterItem::Genre; }
};
