#pragma once
#include "data/localrecordingsDataModel.h"

// The planned and running local recordings, one row per periodic rule (or per recording
// without a rule), next date first. The total counts recordings, not groups.
class localRecordingsPlannedDataModel : public localrecordingsDataModel
{
    Q_OBJECT
public:
    explicit localRecordingsPlannedDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Reads the next page from the store; the rows are in the list when it returns.
    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
