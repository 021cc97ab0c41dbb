#pragma once
#include "models/ChannelLastHeardFilterModel.h"

// Filter list of the stations near by: as the recently heard list, but every click
// after the panel showed it rebuilds the rows.
class ChannelNearByFilterModel : public ChannelLastHeardFilterModel
{
    Q_OBJECT
public:
    explicit ChannelNearByFilterModel(QObject* parent = nullptr);
};
