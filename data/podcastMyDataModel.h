#pragma once
#include "data/podcastDataModel.h"

// The subscribed podcasts, read from the store 50 a page, titles Z to A. The store keeps
// one more as its subscribed-podcast detail model and appends rows to it directly.
class podcastMyDataModel : public podcastDataModel
{
    Q_OBJECT
public:
    explicit podcastMyDataModel(QObject* parent = nullptr);

    // Role 290 is 5 (subscribed podcast) for any index; the rest as for every podcast.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Appends "podcastList"/"podcast" (one object counts as a list of one when total > 0).
    int onAddRows(const QJsonObject& reply) override;

    static const int PageSize = 50;
};
