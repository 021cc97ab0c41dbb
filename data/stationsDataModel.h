#pragma once
#include "data/kalvoroDataModel.h"

// Station rows: a "station" object of the portal, or an own station (negative id).
class stationsDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit stationsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Writes only the favourite flag (269), without a change notice: the favourites
    // logic resets its list afterwards.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};
