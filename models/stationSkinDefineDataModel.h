#pragma once
#include "models/stationFavoritesDataModel.h"

// The edition's own station page: every row marked as favourite, no own stations.
class stationSkinDefineDataModel : public stationFavoritesDataModel
{
    Q_OBJECT
public:
    explicit stationSkinDefineDataModel(QObject* parent = nullptr);
    void fetchMore(const QModelIndex& parent) override;
};
