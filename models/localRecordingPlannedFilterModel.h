#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the planned local recordings (a genre matches its sub-genres too).
class localRecordingPlannedFilterModel : public GenreFlatFilterModel
{
    Q_OBJECT
public:
    explicit localRecordingPlannedFilterModel(QObject* parent = nullptr);
};
