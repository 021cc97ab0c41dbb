/*
 * A paged station list with its own request and reply handling; role lookup stays with the base.
 */
#pragma once
#include "data/stationsDataModel.h"

// Recently heard stations.
class stationRecentDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationRecentDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
