#pragma once
#include "data/stationsDataModel.h"

// Favourite stations, with the user's own stations (negative ids) in front of the first
// page, also when the portal fails. Every row is marked as favourite.
class stationFavoritesDataModel : public stationsDataModel
{
    Q_OBJECT
public:
    explicit stationFavoritesDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
    void onFailedReply() override;

    int userStationCount = 0; // own-station rows since the last reset

public slots:
    void resetContent() override;

protected:
    // Stages the "stationList"/"station" rows of a reply (one object when total > 0).
    int stageStations(const QJsonObject& reply, bool favorite);
    bool withOwnStations = true;

private:
    // The own stations need no portal: they come once per reset with the first page's answer,
    // whether that page came back, failed or was no list at all.
    int stageOwnStationsOnce();
    bool ownStationsStaged = false;
};
