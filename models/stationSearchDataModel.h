#pragma once
#include "data/stationsDataModel.h"

// Station search: genre, country, language and station type.
class stationSearchDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationSearchDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
