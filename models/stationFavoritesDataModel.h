#pragma once
#include "models/stationsDataModel.h"

// Favourite stations, with the user's own stations (negative ids) in front of the first
// page. Every row is marked as favourite.
class stationFavoritesDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationFavoritesDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;

    int userStationCount = 0;   // own-station rows since the last reset

public slots:
    void resetContent() override;

protected:
    // Stages the "stationList"/"station" rows of a reply (one object when total > 0).
    int stageStations(const QJsonObject& reply, bool favorite);
    bool withOwnStations = true;
};
