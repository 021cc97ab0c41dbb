#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the finished Funkwolke recordings.
class cloudRecordingMyFilterModel : public GenreFlatFilterModel
{
    Q_OBJECT
public:
    explicit cloudRecordingMyFilterModel(QObject* parent = nullptr);
};
