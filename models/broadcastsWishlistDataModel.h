#pragma once
#include "data/kalvoroDataModel.h"

// The user's wish lists. The filter panel lists them by display text and id, so they
// also serve as the filter entries of "Mein Programm".
class broadcastsWishlistDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit broadcastsWishlistDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
