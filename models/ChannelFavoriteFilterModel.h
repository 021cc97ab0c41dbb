#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the favourites: "Alle Sender", "Eigene Sender", then the genres. Every
// row, the first two too, is selected when chosen.
class ChannelFavoriteFilterModel : public FlatFilterModel
{
    Q_OBJECT
public:
    explicit ChannelFavoriteFilterModel(QObject* parent = nullptr);

    void clicked(const QModelIndex& index) override;
    // Rebuilds and finds the current row again by type and id.
    void update();
};
