#pragma once
#include "data/localrecordingsDataModel.h"

// The finished local recordings, one row per group (the recordings of one periodic rule,
// or one recording alone), latest first. The total counts recordings, not groups.
class localRecordingsMyDataModel : public localrecordingsDataModel
{
    Q_OBJECT
public:
    explicit localRecordingsMyDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Reads the next page from the store; the rows are in the list when it returns.
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
