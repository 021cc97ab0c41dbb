#pragma once
#include "models/FilterTreeModel.h"

class kalvoroDataModel;
class stationSkinDefineDataModel;

// Broadcast tips and the edition's broadcast page: genres and the edition's stations.
class BroadcastTippsFilterModel : public FilterTreeModel
{
    Q_OBJECT
public:
    explicit BroadcastTippsFilterModel(QObject* parent = nullptr);
    ~BroadcastTippsFilterModel() override;
    void createQueryListModel() override;

    int indexByType(int type) const { return headerPosition(type); }
    int indexByTypeLevel2(int type) const { return slotPosition(type); }

    QPointer<kalvoroDataModel> sourceModel;   // never set in this edition
    stationSkinDefineDataModel* stationModel; // the "Sender" entries; owned

signals:
    void genreChanged(int index);

protected:
    bool remembers(int type) const override;
    QAbstractItemModel* sourceFor(int type) const override;
    bool hasSubEntries(int type) const override;
};
