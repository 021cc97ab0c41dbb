#pragma once
#include "models/broadcastsTippsDataModel.h"

// The edition's own broadcasts, or the programme of the station selected in the panel.
class broadcastsSkinDefineDataModel : public broadcastsTippsDataModel
{
    Q_OBJECT
public:
    explicit broadcastsSkinDefineDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
};
