#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the planned Funkwolke recordings (no genre rows).
class cloudRecordingPlannedFilterModel : public GenreFlatFilterModel
{
    Q_OBJECT
public:
    explicit cloudRecordingPlannedFilterModel(QObject* parent = nullptr);
};
