#pragma once
#include "data/podcastDataModel.h"

// Podcast search: genre, country and language entries and the keyword.
class podcastSearchDataModel : public podcastDataModel
{
    Q_OBJECT
public:
    explicit podcastSearchDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    // Appends "podcastList"/"podcast" (one object counts as a list of one when total > 0).
    int onAddRows(const QJsonObject& reply) override;
};
