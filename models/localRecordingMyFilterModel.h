#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the finished local recordings (a genre matches its sub-genres too).
class localRecordingMyFilterModel : public GenreFlatFilterModel
{
    Q_OBJECT
public:
    explicit localRecordingMyFilterModel(QObject* parent = nullptr);
};
