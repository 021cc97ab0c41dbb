#pragma once
#include "models/podcastSearchDataModel.h"

// The edition's own podcast page: the search's filters on "getSkinDependentContent".
class podcastSkinDefineDataModel : public podcastSearchDataModel
{
    Q_OBJECT
public:
    explicit podcastSkinDefineDataModel(QObject* parent = nullptr);

    void fetchMore(const QModelIndex& parent) override;
};
