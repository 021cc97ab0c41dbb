#pragma once
#include "models/FlatFilterModel.h"

// Filter list of the top stations.
class ChannelTopFilterModel : public GenreFlatFilterModel
{
    Q_OBJECT
public:
    explicit ChannelTopFilterModel(QObject* parent = nullptr);
};
