#pragma once
#include "data/kalvoroDataModel.h"

// Rows {"name", "url"} for stream addresses the user typed in; only the store has one.
class externUrlDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit externUrlDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
