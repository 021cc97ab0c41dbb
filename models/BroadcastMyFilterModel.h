#pragma once
#include "models/FilterTreeModel.h"

class kalvoroDataModel;

// "Mein Programm": the user's wish lists and the genres.
class BroadcastMyFilterModel : public FilterTreeModel
{
    Q_OBJECT
public:
    explicit BroadcastMyFilterModel(QObject* parent = nullptr);
    void createQueryListModel() override;

    int indexByType(int type) const { return headerPosition(type); }
    int indexByTypeLevel2(int type) const { return slotPosition(type); }

    // Chooses the wish list with that id in the tree, leaving another chosen one through "Alle"
    // first; false (and nothing clicked) when no wish list has that id.
    bool selectWishlist(int id);
    // The "Mein Programm" tree when the filter panel shows it, else null.
    static BroadcastMyFilterModel* shown();

    QPointer<kalvoroDataModel> sourceModel; // the wish lists; not owned

signals:
    void genreChanged(int index);

protected:
    QAbstractItemModel* sourceFor(int type) const override;
    bool hasSubEntries(int type) const override { return type == FilterItem::Genre; }
};
