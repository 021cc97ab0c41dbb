#pragma once
#include "models/FilterTreeModel.h"

// Podcast search and the edition's podcast page: genre, country and language.
class podcastSearchFilterModel : public FilterTreeModel
{
    Q_OBJECT
public:
    explicit podcastSearchFilterModel(QObject* parent = nullptr);
    void createQueryListModel() override;

protected:
    int groupRow(int type) const override { return type; }
    int levelTwoSlot(int type) const override { return type; }
    QAbstractItemModel* sourceFor(int type) const override;
    bool hasSubEntries(int type) const override;
};
