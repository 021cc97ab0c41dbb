#pragma once
#include "data/kalvoroDataModel.h"

// The user's own stations (entered by stream URL) from the store, all at once, narrowed by
// the filter panel's keyword on name and genre text.
class userStationDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit userStationDataModel(QObject* parent = nullptr);

    // Role 290 answers 8 (own station) for any index.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
