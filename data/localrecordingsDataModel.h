#pragma once
#include "data/kalvoroDataModel.h"

// Local recording rows as the store builds them from localRecordings. End time, status
// and whether the periodic rule runs are read from the table on every call, so a list
// shows what the recorder wrote since it was loaded.
class localrecordingsDataModel : public kalvoroDataModel
{
    Q_OBJECT
public:
    explicit localrecordingsDataModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
