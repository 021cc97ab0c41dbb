#pragma once
#include "data/stationsDataModel.h"

// Stations near by; its rows answer only the display, id, name, genre and logo roles.
class stationNearByDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationNearByDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
