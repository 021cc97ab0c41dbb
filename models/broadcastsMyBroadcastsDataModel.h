#pragma once
#include "data/broadcastsDataModel.h"

// "Mein Programm": the programme of every wish list, or of the one selected.
class broadcastsMyBroadcastsDataModel : public broadcastsDataModel
{
    Q_OBJECT
public:
    explicit broadcastsMyBroadcastsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
