/*
 * Declares a broadcast list whose row values and reply handling a subclass can keep while it
 * overrides fetchMore to send another request.
 */
#pragma once
#include "data/broadcastsDataModel.h"

// Broadcast tips by genre and keyword.
class broadcastsTippsDataModel : public broadcastsDataModel
{
    Q_OBJECT
public:
    explicit broadcastsTippsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
