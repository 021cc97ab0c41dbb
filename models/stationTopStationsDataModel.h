#pragma once
#include "data/stationsDataModel.h"

// Top stations; the display text carries the rank ("3. Name").
class stationTopStationsDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationTopStationsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
