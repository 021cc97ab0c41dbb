/*
 * Declares a cloud recording list with its own request and reply handling, while data() is
 * inherited unchanged.
 */
#pragma once
#include "data/cloudrecordingsDataModel.h"

// The planned Funkwolke recordings.
class cloudRecordingsPlannedDataModel : public cloudrecordingsDataModel
{
    Q_OBJECT
public:
    explicit cloudRecordingsPlannedDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
    int onAddRows(const QJsonObject& reply) override;
};
