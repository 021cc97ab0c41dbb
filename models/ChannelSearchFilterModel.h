#pragma once
#include "models/FilterTreeModel.h"

// Station search: genre, country, language and station type.
class ChannelSearchFilterModel : public FilterTreeModel
{
    Q_OBJECT
public:
    explicit ChannelSearchFilterModel(QObject* parent = nullptr);
    void createQueryListModel() override;

protected:
    // The headers stand at the rows of their type values.
    int groupRow(int type) const override { return type; }
    int levelTwoSlot(int type) const override { return type; }
    QAbstractItemModel* sourceFor(int type) const override;
    bool hasSubEntries(int type) const override;
};
