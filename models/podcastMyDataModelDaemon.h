#pragma once
#include "data/podcastMyDataModel.h"

// The subscribed podcasts as the portal lists them, for the recorder's podcast refresh.
// It never reads the filter panel (the recorder has none).
class podcastMyDataModelDaemon : public podcastMyDataModel
{
    Q_OBJECT
public:
    explicit podcastMyDataModelDaemon(QObject* parent = nullptr);

    // Asks the portal for the next page ("getFavoritePodcasts").
    void fetchMore(const QModelIndex& parent) override;
};
