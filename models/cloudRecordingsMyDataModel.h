#pragma once
#include "data/cloudrecordingsDataModel.h"

// The finished Funkwolke recordings. Every page also brings the account's quota, used and
// planned amounts, which go to the store before the page's rows.
class cloudRecordingsMyDataModel : public cloudrecordingsDataModel
{
    Q_OBJECT
public:
    explicit cloudRecordingsMyDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;

    // The rows of a recording list reply (one object counts as a list of one).
    static QJsonArray recordings(const QJsonObject& reply);
};
