#pragma once
#include "data/broadcastsDataModel.h"

// The broadcast search by genre and keyword. The recorder keeps one without a view and
// appends rows to it directly.
class broadcastsSearchDataModel : public broadcastsDataModel
{
    Q_OBJECT
public:
    explicit broadcastsSearchDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
